"""Frames into Pillow images (Pillow is needed only here): Frame.to_pil()
and the plug-in's decoder."""

# Rows are handed to Pillow in blocks of about this many bytes: its decoders
# take bytes only, and a copy of a whole frame into fresh memory costs more
# in page faults than the copying itself.
_BLOCK_BYTES = 1 << 16


def copy_pixels(frame, core_image, extents):
    """Copies the frame's pixels into a Pillow core image of its mode."""
    from PIL import Image

    raw = Image._getdecoder(frame.mode, "raw", frame.mode)
    raw.setimage(core_image, extents)
    pixels, stride = frame.pixels, frame.stride
    rows = max(1, _BLOCK_BYTES // max(stride, 1))
    for top in range(0, frame.height, rows):
        consumed, error = raw.decode(pixels[top * stride : (top + rows) * stride].tobytes())
        if error < 0:
            raise ValueError(f"Pillow's raw decoder failed ({error})")
    if consumed >= 0:
        raise ValueError("the frame's pixels did not fill the image")


def to_pil(frame):
    """A Pillow image of the frame in its mode ("P" with its palette, "RGB"
    or "RGBA"), with its own copy of the pixels; ``info`` holds
    ``transparency`` (the transparent palette index), ``duration`` (ms) and
    ``aspect`` (x, y) where the frame has them."""
    from PIL import Image

    image = Image.new(frame.mode, (frame.width, frame.height))
    copy_pixels(frame, image.im, (0, 0, frame.width, frame.height))
    if frame.mode == "P":
        image.putpalette(frame.palette)
        if frame.transparency is not None:
            image.info["transparency"] = frame.transparency
    image.info["duration"] = frame.duration_ms
    if frame.aspect is not None:
        image.info["aspect"] = frame.aspect
    return image
