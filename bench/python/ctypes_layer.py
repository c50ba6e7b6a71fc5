"""The alternative to the extension that bench/python/run.py measures: the
same decoder over the library through ctypes (celflip_* loaded from the
benchmark's shared library, which links the library in), per frame what
celflip.Frame holds, report lines kept in C. Not part of the package.

Its records copy include/celflip/celflip.h by hand, as a ctypes layer must;
change them with the header."""

import ctypes as C

INDEXED8, RGBA32 = 3, 1
MODES = {INDEXED8: "P", RGBA32: "RGBA"}


class Options(C.Structure):
    _fields_ = [("format", C.c_int), ("max_buffer_bytes", C.c_int64), ("max_frames", C.c_int32),
                ("report", C.c_void_p), ("report_context", C.c_void_p)]


class FrameRecord(C.Structure):
    _fields_ = [("number", C.c_int32), ("width", C.c_int32), ("height", C.c_int32),
                ("stride", C.c_size_t), ("format", C.c_int), ("pixels", C.c_void_p),
                ("size", C.c_size_t), ("delay_jiffies", C.c_int32), ("aspect_x", C.c_int32),
                ("aspect_y", C.c_int32), ("has_transparent_colour", C.c_int32),
                ("transparent_index", C.c_int32), ("transparent_rgb", C.c_uint8 * 3),
                ("mask", C.c_void_p), ("fault", C.c_int), ("palette", C.c_void_p),
                ("palette_size", C.c_int32), ("has_alpha", C.c_int32)]


class Frame:
    __slots__ = ("number", "width", "height", "stride", "mode", "pixels", "palette",
                 "transparency", "jiffies", "aspect", "fault")


class Layer:
    def __init__(self, path):
        lib = self.lib = C.CDLL(path)
        lib.celflip_open.argtypes = [C.c_char_p, C.c_size_t, C.POINTER(Options),
                                     C.POINTER(C.c_void_p)]
        lib.celflip_next_frame.argtypes = [C.c_void_p, C.POINTER(FrameRecord)]
        lib.celflip_close.argtypes = [C.c_void_p]
        lib.celflip_status_string.restype = C.c_char_p
        lib.celflip_bench_new_lines.restype = C.c_void_p
        lib.celflip_bench_free_lines.argtypes = [C.c_void_p]
        self.keep_line = C.cast(lib.celflip_bench_keep_line, C.c_void_p)
        self.arrays = {}

    def frames(self, data):
        """Every frame of `data`, each pixel view released before the next."""
        lib = self.lib
        options = Options()
        lib.celflip_options_init(C.byref(options))
        options.format = INDEXED8
        options.report = self.keep_line
        lines = options.report_context = lib.celflip_bench_new_lines()
        decoder = C.c_void_p()
        if lib.celflip_open(data, len(data), C.byref(options), C.byref(decoder)) != 0:
            raise ValueError("celflip_open failed")
        record = FrameRecord()
        ref = C.byref(record)
        view = None
        palette = None
        try:
            while True:
                if view is not None:
                    view.release()
                if lib.celflip_next_frame(decoder, ref) != 0:
                    return
                f = Frame()
                f.number, f.width, f.height = record.number, record.width, record.height
                f.stride, f.jiffies = record.stride, record.delay_jiffies
                f.mode = MODES.get(record.format, "RGB")
                array = self.arrays.get(record.size)
                if array is None:
                    array = self.arrays[record.size] = C.c_uint8 * record.size
                f.pixels = view = memoryview(array.from_address(record.pixels)).cast("B")
                if record.palette:
                    colours = C.string_at(record.palette, 3 * record.palette_size)
                    palette = palette if palette == colours else colours
                    f.palette = palette
                else:
                    f.palette = None
                f.transparency = (record.transparent_index
                                  if record.has_alpha and record.has_transparent_colour
                                  and record.format == INDEXED8 else None)
                f.aspect = ((record.aspect_x, record.aspect_y)
                            if record.aspect_x > 0 and record.aspect_y > 0 else None)
                f.fault = lib.celflip_status_string(record.fault).decode() if record.fault else None
                yield f
        finally:
            lib.celflip_close(decoder)
            lib.celflip_bench_free_lines(lines)
