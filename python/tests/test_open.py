"""celflip.open: sources, frames, the facts and the report, refusals, and
the lifetime of a frame's pixels."""

import io
import os
import struct
import threading

import pytest

import celflip
from support import iff

W, H = 20, 6


def picture(planes=3, **options):
    values = iff.pattern(W, H, 1 << planes)
    return iff.ilbm(W, H, planes, values, iff.palette(1 << planes), **options), values


def animation(count=4, jiffies=(2, 5, 7, 11)):
    frames = [iff.pattern(W, H, 16, shift=n) for n in range(count)]
    return iff.anim(W, H, 4, frames, iff.palette(16), list(jiffies[:count])), frames


def frame_bytes(source):
    with celflip.open(source) as decoder:
        return [bytes(frame.pixels) for frame in decoder]


def test_every_kind_of_source_gives_the_same_frames(tmp_path):
    data, _ = animation()
    path = tmp_path / "balls.anim"
    path.write_bytes(data)
    expected = frame_bytes(data)
    assert len(expected) == 4
    with open(path, "rb") as stream:
        stream.read(16)
        stream.seek(0)  # as Pillow leaves it
        assert frame_bytes(stream) == expected
    reading, writing = os.pipe()
    os.write(writing, data)
    os.close(writing)
    with os.fdopen(reading, "rb") as pipe:
        assert frame_bytes(pipe) == expected
    for source in (str(path), path, bytearray(data), memoryview(data), io.BytesIO(data)):
        assert frame_bytes(source) == expected, type(source)
    with pytest.raises(TypeError, match="path, a bytes-like object or a binary file"):
        celflip.open(12)


@pytest.mark.parametrize(
    "planes, masking, transparency",
    [(1, 0, None), (3, 0, None), (5, iff.TRANSPARENT_COLOUR, 4), (8, iff.TRANSPARENT_COLOUR, 0)],
)
def test_palette_pictures_come_as_indexes(planes, masking, transparency):
    data, values = picture(planes, masking=masking, transparent=transparency or 0, aspect=(5, 11))
    with celflip.open(data) as decoder:
        frame = next(decoder)
        assert (frame.number, frame.width, frame.height, frame.stride) == (0, W, H, W)
        assert frame.mode == "P"
        assert bytes(frame.pixels) == bytes(values)
        assert frame.palette == bytes(c for rgb in iff.palette(1 << planes) for c in rgb)
        assert frame.transparency == transparency
        assert frame.aspect == (5, 11)
        assert (frame.jiffies, frame.duration_ms, frame.fault) == (0, 0.0, None)
        image = frame.to_pil()
    assert image.mode == "P" and image.size == (W, H)
    assert image.tobytes() == bytes(values)
    assert image.getpalette()[: 3 << planes] == list(frame.palette)
    assert image.info.get("transparency") == transparency
    assert image.info["aspect"] == (5, 11)


def test_true_colour_and_mask_planes_come_as_rgb_and_rgba():
    colours = [(x * 12, y * 40, (x ^ y) * 9) for y in range(H) for x in range(W)]
    values = [r | g << 8 | b << 16 for r, g, b in colours]
    with celflip.open(iff.ilbm(W, H, 24, values)) as decoder:
        frame = next(decoder)
        assert (frame.mode, frame.palette, frame.stride) == ("RGB", None, 3 * W)
        assert bytes(frame.pixels) == bytes(c for rgb in colours for c in rgb)
        assert frame.to_pil().tobytes() == bytes(frame.pixels)

    data, values = picture(4)
    mask = [(x + y) % 3 != 0 for y in range(H) for x in range(W)]
    data = iff.ilbm(W, H, 4, values, iff.palette(16), masking=iff.MASK_PLANE, mask=mask)
    with celflip.open(data) as decoder:
        frame = next(decoder)
        assert frame.mode == "RGBA"
        rgba = bytes(frame.pixels)
        assert rgba[3::4] == bytes(255 if drawn else 0 for drawn in mask)
        assert rgba[0::4] == bytes(iff.palette(16)[v][0] for v in values)


def test_animation_frames_and_times():
    data, frames = animation()
    # A sound before the frames is passed over and listed, not a frame.
    voice = iff.form(b"8SVX", iff.chunk(b"VHDR", bytes(20)))
    data = iff.form(b"ANIM", voice, data[12:])
    with celflip.open(data) as decoder:
        got = [(f.number, bytes(f.pixels), f.jiffies, f.duration_ms) for f in decoder]
        info = decoder.info
    assert got == [
        (n, bytes(frames[n]), j, j * 1000 / 60) for n, j in enumerate((2, 5, 7, 11))
    ]
    assert info["family"] == "ANIM" and info["frame_jiffies"] == [2, 5, 7, 11]
    assert (info["width"], info["height"], info["planes"]) == (W, H, 4)
    assert info["skipped_forms"] == [{"type": "8SVX", "offset": 12, "size": len(voice) - 8}]
    assert (info["skipped_forms_left_out"], info["faults"]) == (0, [])


def test_info_holds_the_facts_and_the_texts():
    texts = [(b"NAME", b"Title\0"), (b"AUTH", b"Someone"), (b"(c) ", b"1990"), (b"ANNO", b"x")]
    data, _ = picture(
        5, extra=[iff.camg(0x4000)] + [iff.chunk(i, t) for i, t in texts], aspect=(44, 52)
    )
    decoder = celflip.open(data)
    info = decoder.info
    assert {k: info[k] for k in ("group", "form_type", "family", "display_mode")} == {
        "group": "FORM", "form_type": "ILBM", "family": "ILBM", "display_mode": "palette"}
    assert (info["width"], info["height"], info["planes"], info["colours"]) == (W, H, 5, 32)
    assert (info["masking"], info["compression"], info["camg"]) == (0, 0, 0x4000)
    assert (info["aspect"], info["methods"], info["faults"]) == ((44, 52), [], [])
    assert info["texts"] == [(i.decode("latin-1"), t) for i, t in texts]
    assert decoder.report[:4] == ["Chunk ID ILBM", "Image", "Loading Bitmap Header",
                                  "--> Size  :  20"]
    list(decoder)
    assert decoder.report[-1] == "Finished IFF conversion!"
    decoder.close()
    # What the decoder knew stays after it is closed.
    assert decoder.info == info and decoder.report[-1] == "Finished IFF conversion!"
    with pytest.raises(ValueError, match="closed"):
        next(decoder)


CUT_IN_BMHD = iff.form(b"ILBM", iff.bmhd(W, H, 3))[:30]


@pytest.mark.parametrize(
    "data, status, line",
    [
        (b"", "input ended early", "Input ended early: file header cut short"),
        (b"GIF89a" + bytes(200), "unsupported",
         "No picture found: not an IFF file (it begins with 47 49 46 38)"),
        (iff.form(b"8SVX", iff.chunk(b"VHDR", bytes(20))), "unsupported",
         "No picture found: FORM 8SVX is not a picture form Celflip reads"),
        (iff.form(b"ILBM", iff.bmhd(W, H, 3), iff.cmap(iff.palette(8))), "unsupported",
         "No picture found: a colour map of 8 colours, no BODY"),
        (CUT_IN_BMHD, "input ended early", "Input ended early: BMHD holds 10 of 20 bytes"),
        # A chunk ID's zero bytes stay in the line.
        (iff.form(b"ILBM", iff.bmhd(W, H, 3), b"A\0\0B" + struct.pack(">I", 64)),
         "input ended early", "Input ended early: A\0\0B holds 0 of 64 bytes"),
    ],
)
def test_input_that_gives_no_frame_is_a_decode_error(data, status, line):
    with pytest.raises(celflip.DecodeError) as caught:
        celflip.open(data)
    error = caught.value
    assert isinstance(error, ValueError)
    assert (error.status, error.line) == (status, line)
    assert str(error) == f"{line} [{status}]"
    assert line in [f["text"] for f in error.info["faults"]]


def test_limits_are_memory_errors(monkeypatch):
    huge = iff.form(b"ILBM", iff.bmhd(65535, 65535, 24), iff.chunk(b"BODY", bytes(64)))
    with pytest.raises(MemoryError, match="Unsupported picture size"):
        celflip.open(huge)
    data, _ = picture(3)
    with pytest.raises(MemoryError, match="exceed 100 bytes"):
        celflip.open(data, max_buffer_bytes=100)
    monkeypatch.setattr(celflip, "MAX_INPUT_BYTES", len(data) - 1)
    with pytest.raises(MemoryError, match="Unsupported input: longer than"):
        celflip.open(data)


def test_damaged_files_that_give_frames_raise_nothing():
    data, frames = animation(3)
    second = data.index(b"FORM", 12 + 8)  # the second frame's FORM
    cut = data[: second + 12 + 48 + 8 + 30]  # into its BODY
    with celflip.open(cut) as decoder:
        got = list(decoder)
        assert [f.fault for f in got] == [None, "input ended early"]
        (fault,) = [f for f in decoder.info["faults"] if f["chunk"] == "BODY"]
    assert fault["kind"] == "input ended early" and fault["frame"] == 1
    assert fault["offset"] == second + 12 + 48
    assert fault["text"].startswith("Input ended early: BODY holds 30 of")


def test_every_truncation_gives_frames_or_a_decode_error():
    data, _ = animation(3)
    outcomes = set()
    for size in range(len(data)):
        try:
            with celflip.open(data[:size]) as decoder:
                outcomes.add(sum(1 for _ in decoder))
        except celflip.DecodeError as error:
            assert error.status == "input ended early"
            outcomes.add(0)
    assert outcomes == {0, 1, 2, 3}


def test_pixels_are_a_view_until_the_next_frame():
    data, frames = animation()
    decoder = celflip.open(data)
    first = next(decoder)
    assert first.pixels.readonly and first.pixels.format == "B"
    kept = memoryview(first.pixels)  # a view of the library's buffer
    with pytest.raises(BufferError, match=r"copy them with bytes\(frame.pixels\)"):
        next(decoder)
    assert bytes(kept) == bytes(frames[0])  # still there, still right
    del kept
    second = next(decoder)
    assert bytes(second.pixels) == bytes(frames[1])
    with pytest.raises(ValueError, match="released"):
        first.pixels[0]
    row = second.pixels[W : 2 * W]  # a slice holds the buffer too
    with pytest.raises(BufferError):
        next(decoder)
    del row
    third = next(decoder)
    held = memoryview(third.pixels)
    decoder.close()  # frees the decoder once the view goes
    assert bytes(held) == bytes(frames[2])
    with pytest.raises(ValueError, match="closed"):
        next(decoder)


def test_decoders_run_in_threads_side_by_side():
    data, frames = animation()
    results = [None] * 4

    def decode(slot):
        results[slot] = [frame_bytes(data) for _ in range(20)]

    threads = [threading.Thread(target=decode, args=(n,)) for n in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == [[bytes(f) for f in frames]] * 20 for r in results)
