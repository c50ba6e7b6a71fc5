"""The Pillow plug-in: Image.open, frames and seeking, info, and what it
leaves to the other plug-ins."""

import io

import pytest
from PIL import Image, ImageSequence, UnidentifiedImageError

import celflip
import celflip.pillow  # noqa: F401 (registers the format)
from support import iff

W, H = 24, 5


def pillow(data):
    return Image.open(io.BytesIO(data))


def animation(count=4):
    frames = [iff.pattern(W, H, 16, shift=n) for n in range(count)]
    return iff.anim(W, H, 4, frames, iff.palette(16), [3 * n + 1 for n in range(count)]), frames


def test_a_palette_picture_opens_in_mode_p_with_its_facts(tmp_path):
    values = iff.pattern(W, H, 32)
    texts = [iff.chunk(b"NAME", b"Venus\0"), iff.chunk(b"ANNO", b"one"), iff.chunk(b"ANNO", b"two")]
    data = iff.ilbm(W, H, 5, values, iff.palette(32), masking=iff.TRANSPARENT_COLOUR,
                    transparent=7, extra=texts)
    path = tmp_path / "venus.lbm"
    path.write_bytes(data)
    with Image.open(path) as image:
        assert (image.format, image.mode, image.size) == ("IFF", "P", (W, H))
        assert image.get_format_mimetype() == "image/x-ilbm"
        assert image.tobytes() == bytes(values)
        assert image.getpalette()[:96] == [c for rgb in iff.palette(32) for c in rgb]
        assert image.info == {"NAME": "Venus", "ANNO": "one\ntwo", "duration": 0.0,
                              "transparency": 7, "aspect": (10, 11)}
        assert (image.n_frames, image.is_animated) == (1, False)
        with pytest.raises(EOFError):
            image.seek(1)
        alpha = image.convert("RGBA").getchannel("A").tobytes()
    assert alpha == bytes(0 if v == 7 else 255 for v in values)


def test_frames_seek_forwards_and_back():
    data, frames = animation()
    image = pillow(data)
    assert (image.n_frames, image.is_animated, image.tell()) == (4, True, 0)
    for number in (2, 3, 1, 0, 3):
        image.seek(number)
        assert image.tell() == number
        assert image.tobytes() == bytes(frames[number])
        assert image.info["duration"] == (3 * number + 1) * 1000 / 60
    with pytest.raises(EOFError):
        image.seek(4)
    assert image.tell() == 3 and image.tobytes() == bytes(frames[3])
    got = [frame.tobytes() for frame in ImageSequence.Iterator(pillow(data))]
    assert got == [bytes(f) for f in frames]


def test_seeking_past_the_end_without_loading_keeps_the_frame():
    data, frames = animation(3)
    image = pillow(data)  # n_frames not asked: found at the end
    image.seek(1)
    with pytest.raises(EOFError):
        image.seek(5)
    assert (image.tell(), image.n_frames) == (1, 3)
    assert image.tobytes() == bytes(frames[1])


@pytest.mark.parametrize(
    "data",
    [
        b"not an image at all",
        iff.form(b"8SVX", iff.chunk(b"VHDR", bytes(20))),
        iff.form(b"FORM", iff.form(b"8SVX", iff.chunk(b"VHDR", bytes(20))), group=b"CAT "),
        iff.form(b"ILBM", iff.bmhd(W, H, 3))[:6],
    ],
    ids=["text", "8SVX", "CAT of 8SVX", "FORM cut in its header"],
)
def test_files_that_are_not_pictures_are_left_to_other_plugins(data):
    with pytest.raises(UnidentifiedImageError):
        pillow(data)


def test_other_formats_still_open():
    png = io.BytesIO()
    Image.new("RGB", (3, 2), (1, 2, 3)).save(png, "PNG")
    assert Image.open(png).format == "PNG"


def test_pictures_damaged_beyond_use_raise_the_fault():
    with pytest.raises(celflip.DecodeError, match=r"BMHD holds 10 of 20 bytes \[input ended early"):
        pillow(iff.form(b"ILBM", iff.bmhd(W, H, 3))[:30])
    too_big = iff.form(b"ILBM", iff.bmhd(65535, 65535, 24), iff.chunk(b"BODY", bytes(64)))
    with pytest.raises(MemoryError):
        pillow(too_big)


def test_damaged_animations_give_their_faults_in_info():
    data, frames = animation(3)
    last = data.rindex(b"FORM")
    image = pillow(data[: last + 12 + 48 + 8 + 20])  # into the last frame's BODY
    assert "faults" not in image.info
    image.seek(2)
    assert image.info["faults"] == ["Input ended early: BODY holds 20 of 80 bytes"]
    assert image.tobytes()[:20] == bytes(frames[2])[:20]


def test_frames_are_counted_when_the_library_skips_one():
    values = iff.pattern(W, H, 16)
    body = iff.chunk(b"BODY", iff.planar_rows(values, W, H, 4))
    data = iff.form(b"ANIM", iff.form(b"ILBM", body), iff.ilbm(W, H, 4, values, iff.palette(16)),
                    iff.form(b"ILBM", iff.anhd(0, 3), body))
    with celflip.open(data) as decoder:
        assert [frame.number for frame in decoder] == [1, 2]  # frame 0 had no BMHD
    image = pillow(data)
    assert (image.n_frames, image.tell()) == (2, 0)
    assert image.info["faults"] == ["Malformed file: BODY without a usable BMHD, frame 0 not written"]
    image.seek(1)
    assert (image.tell(), image.info["duration"], image.tobytes()) == (1, 50.0, bytes(values))
    with pytest.raises(EOFError):
        image.seek(2)
