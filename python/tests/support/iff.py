"""IFF files made in code for the tests: chunks and FORMs, ILBM pictures
drawn from a palette index (or a 24-bit colour) a pixel, and ANIMs whose
later frames are whole BODYs (delta method 0)."""

import struct

# BMHD masking values.
MASK_PLANE = 1
TRANSPARENT_COLOUR = 2
# CAMG display-mode bits.
CAMG_HAM = 0x800


def chunk(chunk_id, data):
    """A chunk: ID, big-endian size, data, a pad byte after odd data."""
    return chunk_id + struct.pack(">I", len(data)) + data + b"\0" * (len(data) % 2)


def form(form_type, *chunks, group=b"FORM"):
    body = form_type + b"".join(chunks)
    return group + struct.pack(">I", len(body)) + body


def bmhd(width, height, planes, masking=0, transparent=0, aspect=(10, 11)):
    """A bitmap header for an uncompressed BODY."""
    return chunk(
        b"BMHD",
        struct.pack(
            ">HHhhBBBBHBBHH", width, height, 0, 0, planes, masking, 0, 0, transparent, *aspect,
            width, height,
        ),
    )


def cmap(colours):
    return chunk(b"CMAP", bytes(c for colour in colours for c in colour))


def camg(mode):
    return chunk(b"CAMG", struct.pack(">I", mode))


def anhd(operation, jiffies):
    """An animation header: the method, the time in 1/60 s."""
    data = bytearray(40)
    data[0] = operation
    data[14:18] = struct.pack(">I", jiffies)
    return chunk(b"ANHD", bytes(data))


def planar_rows(values, width, height, planes, mask=None):
    """An uncompressed BODY: each row's planes (bit p of each value), and
    the row of the mask (a true value a pixel drawn) when given."""
    row_bytes = (width + 15) // 16 * 2
    layers = [(p, values) for p in range(planes)] + ([(0, mask)] if mask is not None else [])
    out = bytearray()
    for y in range(height):
        for bit, source in layers:
            row = bytearray(row_bytes)
            for x in range(width):
                if source[y * width + x] >> bit & 1:
                    row[x >> 3] |= 0x80 >> (x & 7)
            out += row
    return bytes(out)


def palette(n):
    """n distinct colours."""
    return [((i * 37) % 256, (i * 91 + 7) % 256, (255 - i * 13) % 256) for i in range(n)]


def pattern(width, height, colours, shift=0):
    """Palette indexes that use every colour below `colours`."""
    return [(x + 3 * y + shift) % colours for y in range(height) for x in range(width)]


def ilbm(width, height, planes, values, colours=None, masking=0, transparent=0, mask=None,
         extra=(), aspect=(10, 11)):
    """An ILBM picture of `values` (indexes, or 24-bit colours with 24 planes)."""
    chunks = [bmhd(width, height, planes, masking, transparent, aspect)]
    if colours is not None:
        chunks.append(cmap(colours))
    chunks += extra
    chunks.append(chunk(b"BODY", planar_rows(values, width, height, planes, mask)))
    return form(b"ILBM", *chunks)


def anim(width, height, planes, frames, colours, jiffies):
    """An ANIM whose first frame is an ILBM and every later one a whole BODY."""
    forms = [ilbm(width, height, planes, frames[0], colours, extra=[anhd(0, jiffies[0])])]
    for values, time in zip(frames[1:], jiffies[1:]):
        body = chunk(b"BODY", planar_rows(values, width, height, planes))
        forms.append(form(b"ILBM", anhd(0, time), body))
    return form(b"ANIM", *forms)
