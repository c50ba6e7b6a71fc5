"""Shared fixtures: the command line (CELFLIP_PROGRAM), the files of the
fixture writer make_web_fixtures (CELFLIP_MAKE_FIXTURES) and the real files
of ../shared/corpus; each test that needs one is skipped without it.
CTest's Python.Package sets both variables (tests/run.sh)."""

import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
CORPUS = ROOT.parent / "shared" / "corpus"


def _tool(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        pytest.skip(f"{variable} does not name the built tool")
    return path


@pytest.fixture(scope="session")
def program():
    """The celflip command line."""
    return _tool("CELFLIP_PROGRAM")


@pytest.fixture(scope="session")
def web_fixtures(tmp_path_factory):
    """A folder of the files make_web_fixtures writes: every picture form and
    display mode, every delta method, damaged and foreign files."""
    tool = _tool("CELFLIP_MAKE_FIXTURES")
    folder = tmp_path_factory.mktemp("web-fixtures")
    subprocess.run([tool, str(folder)], check=True)
    return folder


def corpus_files():
    """The real files of ../shared/corpus (not its containers/ folder)."""
    if not CORPUS.is_dir():
        return []
    return sorted(p for p in CORPUS.iterdir() if p.is_file())


def pytest_report_header(config):
    import celflip

    return f"celflip {celflip.__version__} from {celflip.__file__}"
