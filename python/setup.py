"""Builds the celflip package's extension module with CMake, from the
repository this folder belongs to (or CELFLIP_SOURCE_DIR): the library in its
release settings, linked statically into the module, so that the wheel needs
no Celflip installed. The CMake build stays in setuptools' build folder
(python/build/), so that a second build only relinks what changed.

CMAKE_BUILD_PARALLEL_LEVEL sets the compile jobs (2)."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(os.environ.get("CELFLIP_SOURCE_DIR", Path(__file__).resolve().parent.parent))
HEADER = SOURCE / "include" / "celflip" / "celflip.h"
if not HEADER.is_file():
    sys.exit(
        f"celflip: no {HEADER}: build the package from the Celflip repository "
        "(pip install ./python), or set CELFLIP_SOURCE_DIR to it"
    )


def library_version():
    match = re.search(r'#define CELFLIP_VERSION_STRING "([^"]+)"', HEADER.read_text())
    return match.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        settings = [
            "-DCMAKE_BUILD_TYPE=Release",
            "-DCELFLIP_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
            # Only what the module needs: no tests, sample, shared library or
            # PNG writer (so no libpng at run time), and no container
            # libraries (the package does not walk disks and archives, and
            # liblhasa, libancient and libzip are on few machines).
            "-DCELFLIP_TESTS=OFF",
            "-DCELFLIP_SAMPLE=OFF",
            "-DCELFLIP_SHARED=OFF",
            "-DCELFLIP_PNG=OFF",
            "-DCELFLIP_LHASA=OFF",
            "-DCELFLIP_ANCIENT=OFF",
            "-DCELFLIP_LIBZIP=OFF",
        ]
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), *settings], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.run(
            ["cmake", "--build", str(build), "--target", "celflip_python", "--parallel", jobs],
            check=True,
        )
        target = Path(self.get_ext_fullpath(ext.name))
        built = build / "python" / "celflip" / target.name
        if not built.is_file():
            sys.exit(f"celflip: CMake did not make {built} (is python3-dev installed?)")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=library_version(),
    ext_modules=[Extension("celflip._celflip", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
