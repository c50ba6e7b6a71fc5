"""Amiga IFF pictures (ILBM and its relatives) and animations (ANIM), and the
IFF pictures of Maya, CD-i and RGFX, decoded by libcelflip.

    import celflip
    with celflip.open("title.iff") as decoder:
        for frame in decoder:
            print(frame.number, frame.width, frame.height, frame.mode)
        print(decoder.info["family"], decoder.info["faults"])

``import celflip.pillow`` lets ``PIL.Image.open`` read the same files.
"""

import builtins
import os
import stat

from . import _celflip
from ._celflip import Frame

__all__ = ["open", "Decoder", "Frame", "DecodeError", "MAX_INPUT_BYTES", "library_version"]
library_version = _celflip.library_version
__version__ = library_version

#: The longest input read: the largest FORM (2^31 - 1 bytes) with its header,
#: as the command line allows.
MAX_INPUT_BYTES = 0x7FFFFFFF + 8

_READ_BLOCK = 1 << 20


class DecodeError(ValueError):
    """The input is not a picture Celflip reads, or is damaged beyond use: no
    frame came out of it.

    ``status`` is the worst fault ("input ended early", "unsupported",
    "malformed"), ``line`` the report line that names the first fault of
    that kind, and
    ``info`` the decoder's facts (see ``Decoder.info``).
    """

    def __init__(self, line, status, info):
        super().__init__(f"{line} [{status}]")
        self.line = line
        self.status = status
        self.info = info


class Decoder(_celflip.Decoder):
    """The frames of one input, in file order: an iterator of Frame objects
    and a context manager (``close`` on leaving). Made by ``celflip.open``.

    A frame's ``pixels`` view the decoder's own buffer and stay valid until
    the next frame is decoded or the decoder is closed (``bytes(frame.pixels)``
    or ``frame.to_pil()`` copies them). While a view or array made from them
    is still alive, asking for the next frame raises BufferError.
    """

    _closed_info = None
    _closed_report = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Frees the decoder; ``info`` and ``report`` keep what they held."""
        if not self.closed:
            self._closed_info = self.info
            self._closed_report = self.report
        super().close()

    @property
    def info(self):
        """The facts found so far (complete once every frame was decoded): a
        dict with

        - ``group``, ``form_type``: the outer chunk ID and form type ("FORM", "ILBM")
        - ``family``: "ILBM", "ANIM", "PBM", "ACBM", "RGBN", "RGB8", "DEEP",
          "Maya", "CD-i" or "RGFX"; None for a form Celflip does not draw
        - ``width``, ``height``, ``planes``, ``display_mode`` ("palette",
          "Extra-Half-Brite", "HAM6", "HAM8", "true colour"), ``line_palette``
          ("SHAM", "CTBL", "PCHG" or None), ``colours``, ``masking``,
          ``compression``: the first picture's (None before it)
        - ``aspect``: the pixel aspect (x, y) or None; ``camg``: the CAMG value or None
        - ``methods``: the ANIM delta methods met, in order (5, 74 for J, ...)
        - ``frame_jiffies``: each decoded frame's ANHD time in 1/60 s
        - ``texts``: the NAME, AUTH, "(c) " and ANNO chunks as (ID, bytes) pairs
        - ``faults``: one dict a fault (``kind``, ``chunk``, ``offset`` of the
          chunk's header, ``frame``, ``text``: the report line, a chunk ID
          in it as read, zero bytes included);
          ``faults_left_out`` counts those past the first 1000
        - ``worst_fault``: None, "input ended early", "unsupported" or "malformed"
        - ``skipped_forms``: nested FORMs that hold no picture (``type``,
          ``offset``, ``size``); ``skipped_forms_left_out`` counts those past
          the first 1000
        """
        if self.closed:
            return self._closed_info
        return self._describe()

    @property
    def report(self):
        """The report lines so far, as the command line prints them (without
        its banner and its lines about the files it writes)."""
        if self.closed:
            return self._closed_report
        return self._report_lines()

    def __repr__(self):
        state = "closed" if self.closed else "open"
        return f"<celflip.Decoder {state}>"


class _Input:
    """Input bytes read by the package itself (bytes, or a bytearray that
    nothing else holds), which the decoder may read without a copy."""

    __slots__ = ("data",)

    def __init__(self, data):
        self.data = data

    def __len__(self):
        return len(self.data)


def _read_stream(stream):
    """All bytes of a binary stream from where it stands, as an _Input; more
    than MAX_INPUT_BYTES are not read."""
    try:
        status = os.fstat(stream.fileno())
        start = stream.tell()
    except (AttributeError, OSError, ValueError):
        status = None
    if (status is not None and stat.S_ISREG(status.st_mode) and hasattr(stream, "readinto")
            and 0 <= status.st_size - start <= MAX_INPUT_BYTES):
        # A file of known size, read straight into one buffer (read() of the
        # rest of a buffered file can copy it more than once).
        data = bytearray(status.st_size - start)
        got = 0
        with memoryview(data) as view:
            while got < len(data):
                step = stream.readinto(view[got:])
                if not step:
                    break
                got += step
            more = stream.read(1)  # the file grew while it was read
            if got < len(data) or more:  # or shrank: rare, so copied
                data = bytes(view[:got]) + more + _read_blocks(stream, MAX_INPUT_BYTES - got)
        return _Input(data)
    return _Input(_read_blocks(stream, MAX_INPUT_BYTES))


def _read_blocks(stream, limit):
    """The rest of a stream, a block at a time, stopping past `limit` bytes:
    a pipe or device may never end."""
    blocks, total = [], 0
    while total <= limit:
        block = stream.read(_READ_BLOCK)
        if not block:
            break
        if not isinstance(block, bytes):
            raise TypeError("the file must be opened in binary mode")
        blocks.append(block)
        total += len(block)
    return b"".join(blocks)


def _input(source):
    if isinstance(source, _Input):
        return source
    if isinstance(source, bytes):
        return _Input(source)
    if isinstance(source, (str, os.PathLike)):
        with builtins.open(source, "rb") as stream:
            return _read_stream(stream)
    if hasattr(source, "read"):
        return _read_stream(source)
    try:
        # Any other bytes-like object, copied: the decoder reads it while
        # the caller might change it.
        return _Input(bytes(memoryview(source)))
    except TypeError:
        raise TypeError(
            "celflip.open() takes a path, a bytes-like object or a binary file object, "
            f"not {type(source).__name__}"
        ) from None


def _refusal(info):
    """The exception for an input that gave no frame."""
    faults = info["faults"]
    status = info["worst_fault"] or "unsupported"
    # The line of the worst fault, so that the message and its status agree
    # (a file that is not IFF ends early as IFF, then holds no picture).
    worst = [f for f in faults if f["kind"] == status] or faults
    line = worst[0]["text"] if worst else "No picture found"
    for f in faults:
        if f["text"].startswith("Unsupported picture size"):
            # The library's buffer limit (max_buffer_bytes), not damage.
            return MemoryError(f["text"])
    return DecodeError(line, status, info)


def open(source, *, max_buffer_bytes=None, max_frames=None):
    """Opens an IFF picture or animation and decodes its first frame.

    ``source`` is a path (str or os.PathLike), a bytes-like object or a
    binary file object (read to its end). Returns a Decoder: iterate over it
    for the frames, use it in a ``with`` block to close it.

    ``max_buffer_bytes`` caps the largest buffer a picture may need (the
    library's default, 2^31 - 1, when None); ``max_frames`` the frames handed
    out (no limit when None).

    Raises DecodeError (a ValueError) when the input gives no frame: it is
    not an IFF picture Celflip reads, or is damaged beyond use. Raises
    MemoryError when the input is longer than MAX_INPUT_BYTES or its picture
    needs a buffer over the limit. A damaged file that still gives frames
    raises nothing: its faults are in ``info["faults"]``.
    """
    if max_buffer_bytes is not None and max_buffer_bytes < 0:
        raise ValueError("max_buffer_bytes must be 0 or more")
    if max_frames is not None and max_frames < 1:
        raise ValueError("max_frames must be 1 or more")
    data = _input(source)
    if len(data) > MAX_INPUT_BYTES:
        raise MemoryError(f"Unsupported input: longer than {MAX_INPUT_BYTES} bytes")
    decoder = Decoder(
        data.data,
        -1 if max_buffer_bytes is None else max_buffer_bytes,
        0 if max_frames is None else max_frames,
    )
    if decoder._prefetch() is None:
        error = _refusal(decoder.info)
        decoder.close()
        raise error
    return decoder
