"""Every file of the fixture writer's set (make_web_fixtures: each picture
form, display mode and delta method, damaged and foreign files) and of
../shared/corpus, through Image.open and through celflip.open, against the
command line: the same pixels as its BMP frames, the same transparency as
its PNG frames, the same report lines, and no frames where it writes none."""

import re
import subprocess

import pytest
from PIL import Image, ImageSequence, UnidentifiedImageError

import celflip
import celflip.pillow  # noqa: F401
from conftest import corpus_files

# The 1,000-frame animation is there for the page's playback; its form and
# method are in anim-method-5.anim.
LEFT_OUT = {"long-1000.anim"}

# Lines the program prints besides the decoder's, after its two-line banner:
# those about the files it writes.
PROGRAM_ONLY = re.compile(r"^(Allocating file header! \(Once\)|Saving as .*)$")


USAGE_ERROR = 2  # the program's status for a format its build cannot write


def program_frames(program, path, folder, format_name):
    """The program's frame files of `path`, in frame order, and its report;
    None when this build of the program writes no such files."""
    folder.mkdir()
    run = subprocess.run(
        [program, "--format", format_name, "--output-dir", str(folder), str(path)],
        capture_output=True,
    )
    if run.returncode == USAGE_ERROR:
        return None, None
    files = sorted(folder.iterdir(), key=lambda p: int(re.search(r"(\d+)\.\w+$", p.name)[1]))
    return files, run.stdout.decode("latin-1").splitlines()


def alpha_of(image):
    return image.convert("RGBA").getchannel("A").tobytes()


def compare(program, path, tmp_path):
    bmps, report = program_frames(program, path, tmp_path / "bmp", "bmp")
    pngs, _ = program_frames(program, path, tmp_path / "png", "png")
    rgb = [Image.open(p).convert("RGB").tobytes() for p in bmps]
    # Transparency as the PNG frames hold it, when the program writes PNG.
    alpha = None if pngs is None else [alpha_of(Image.open(p)) for p in pngs]
    assert alpha is None or len(alpha) == len(rgb)

    if not bmps:
        with pytest.raises(celflip.DecodeError):
            celflip.open(path)
        with pytest.raises((UnidentifiedImageError, celflip.DecodeError)):
            Image.open(path)
        return

    with celflip.open(path) as decoder:
        images = [frame.to_pil() for frame in decoder]
        lines = decoder.report
    assert lines == [line for line in report[2:] if not PROGRAM_ONLY.match(line)]
    assert [i.convert("RGB").tobytes() for i in images] == rgb
    assert alpha is None or [alpha_of(i) for i in images] == alpha

    with Image.open(path) as image:
        assert image.format == "IFF"
        assert image.n_frames == len(bmps)
        for number, frame in enumerate(ImageSequence.Iterator(image)):
            assert frame.mode == images[number].mode
            assert frame.convert("RGB").tobytes() == rgb[number], f"frame {number}"
            assert alpha is None or alpha_of(frame) == alpha[number]


def test_fixture_writer_files_match_the_program(program, web_fixtures, tmp_path):
    files = sorted(p for p in web_fixtures.iterdir() if p.name not in LEFT_OUT)
    assert len(files) > 30
    for number, path in enumerate(files):
        folder = tmp_path / str(number)
        folder.mkdir()
        compare(program, path, folder)


# Without ../shared/corpus the list is empty and pytest skips the test.
@pytest.mark.parametrize("path", corpus_files(), ids=lambda p: p.name)
def test_real_files_match_the_program(program, path, tmp_path):
    compare(program, path, tmp_path)
