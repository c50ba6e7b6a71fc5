"""A Pillow plug-in for every form Celflip reads: ``import celflip.pillow``
and ``PIL.Image.open`` opens IFF pictures and animations (ILBM, PBM, ACBM,
RGBN, RGB8, DEEP, ANIM, Maya, CD-i, RGFX) as format "IFF".

- Mode "P" with the palette for pictures of up to 256 colours drawn through
  one palette, "RGB" for the others (HAM, per-line palettes, true colour),
  "RGBA" where pixels may be transparent (a mask plane, alpha).
- ``n_frames``, ``is_animated``, ``seek()`` and ``tell()``; seeking back
  decodes again from the first frame. Frames of one file may differ in
  mode and size (a CAT of several pictures).
- ``info``: ``duration`` (ms, from the frame's ANHD), ``transparency`` (the
  transparent palette index of a "P" frame), ``aspect`` (the pixel aspect,
  x and y), the text chunks under their IDs (``NAME``, ``AUTH``, ``(c) ``,
  ``ANNO``: Latin-1 text, several chunks of one ID joined by line feeds) and
  ``faults``: the report lines of the faults met so far, for a damaged file
  that still gave frames.

A file that is not an IFF picture leaves the other plug-ins their turn; an
IFF picture damaged beyond use raises celflip.DecodeError (a ValueError),
one whose picture is over the library's limits MemoryError.

Pillow has no entry point for plug-ins (a file format registers itself when
its module is imported), so the import above is needed.
"""

import io

from PIL import Image, ImageFile, ImagePalette

import celflip

from . import _frames

FORMAT = "IFF"

# Group chunks whose form type at offset 8 names a picture Celflip reads.
_PICTURE_FORMS = {
    b"FORM": {b"ILBM", b"PBM ", b"ACBM", b"RGBN", b"RGB8", b"DEEP", b"ANIM", b"IMAG", b"RGFX"},
    b"FOR4": {b"CIMG"},
}
# Groups of groups, whose type is only a hint: the decoder decides.
_COLLECTIONS = {b"CAT ", b"LIST", b"CAT4", b"LIS4"}


def _accept(prefix):
    group, form_type = prefix[:4], prefix[8:12]
    return form_type in _PICTURE_FORMS.get(group, ()) or (
        group in _COLLECTIONS and len(prefix) >= 12
    )


def _set_mode(image, mode):
    # Pillow 10.1 made Image.mode a property over _mode.
    if isinstance(getattr(type(image), "mode", None), property):
        image._mode = mode
    else:
        image.mode = mode


def _texts(pairs):
    texts = {}
    for chunk_id, data in pairs:
        text = data.rstrip(b"\0").decode("latin-1")
        texts[chunk_id] = texts[chunk_id] + "\n" + text if chunk_id in texts else text
    return texts


class _FrameDecoder(ImageFile.PyDecoder):
    """Copies a decoded frame's pixels into the image (the tile's argument)."""

    _pulls_fd = True

    def decode(self, buffer):
        (frame,) = self.args
        _frames.copy_pixels(frame, self.im, self.state.extents())
        return -1, 0


class CelflipImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "Amiga IFF picture or animation (Celflip)"

    def _open(self):
        self._data = celflip._read_stream(self.fp)
        try:
            self._decoder = celflip.open(self._data)
        except celflip.DecodeError as error:
            if error.info["family"] is None:
                # Not a picture form: another plug-in may read it.
                raise SyntaxError(str(error)) from None
            raise
        self._n_frames = None
        self._loaded = True
        self.info.update(_texts(self._decoder.info["texts"]))
        self._take(next(self._decoder), 0)

    def _take(self, frame, index):
        """Makes `frame`, just decoded, the image's current frame. Frames are
        counted here: the library's numbers skip a frame it could not make."""
        self._index = index
        self._size = (frame.width, frame.height)
        _set_mode(self, frame.mode)
        self.palette = ImagePalette.raw("RGB", frame.palette) if frame.mode == "P" else None
        for key in ("transparency", "aspect", "faults"):
            self.info.pop(key, None)
        self.info["duration"] = frame.duration_ms
        if frame.transparency is not None:
            self.info["transparency"] = frame.transparency
        if frame.aspect is not None:
            self.info["aspect"] = frame.aspect
        if index == 0 or frame.fault is not None:
            # Faults are met while frames are made: those before this frame.
            self._faults = [fault["text"] for fault in self._decoder.info["faults"]]
        if self._faults:
            self.info["faults"] = self._faults
        self.tile = [("celflip", (0, 0) + self.size, 0, (frame,))]
        self._loaded = False

    @property
    def n_frames(self):
        if self._n_frames is None:
            with celflip.open(self._data) as counter:
                self._n_frames = sum(1 for _ in counter)
        return self._n_frames

    @property
    def is_animated(self):
        if self._n_frames is not None:
            return self._n_frames > 1
        with celflip.open(self._data, max_frames=2) as counter:
            return sum(1 for _ in counter) > 1

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        last = self._index
        if frame < last:
            self._decoder.close()
            self._decoder = celflip.open(self._data)
            self._take(next(self._decoder), 0)
        while self._index < frame:
            following = next(self._decoder, None)
            if following is None:
                self._n_frames = self._index + 1
                if not self._loaded:
                    # The decoder has moved past the frame not yet drawn.
                    self.seek(0)
                    self.seek(last)
                raise EOFError("no more frames in this IFF file")
            self._take(following, self._index + 1)

    def tell(self):
        return self._index

    def load(self):
        if self.tile:
            # Everything is read already: the file is not needed again.
            if self.fp and self._exclusive_fp:
                self.fp.close()
            self.fp = io.BytesIO()
        image = super().load()
        self._loaded = True
        return image

    def close(self):
        decoder = getattr(self, "_decoder", None)
        if decoder is not None:
            decoder.close()
        super().close()


Image.register_open(FORMAT, CelflipImageFile, _accept)
Image.register_decoder("celflip", _FrameDecoder)
Image.register_extensions(FORMAT, [".iff", ".ilbm", ".lbm", ".anim"])
Image.register_mime(FORMAT, "image/x-ilbm")
