"""Frame.to_pil(): a frame as a Pillow image (Pillow is needed only here)."""


def to_pil(frame):
    """A Pillow image of the frame in its mode ("P" with its palette, "RGB"
    or "RGBA"), with its own copy of the pixels; ``info`` holds
    ``transparency`` (the transparent palette index), ``duration`` (ms) and
    ``aspect`` (x, y) where the frame has them."""
    from PIL import Image

    image = Image.frombytes(frame.mode, (frame.width, frame.height), frame.pixels.tobytes())
    if frame.mode == "P":
        image.putpalette(frame.palette)
        if frame.transparency is not None:
            image.info["transparency"] = frame.transparency
    image.info["duration"] = frame.duration_ms
    if frame.aspect is not None:
        image.info["aspect"] = frame.aspect
    return image
