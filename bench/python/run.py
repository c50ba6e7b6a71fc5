"""Decoding through Python against the C library, decode only, on the
benchmark inputs (bench/make_inputs.cpp):

    run.py LIBRARY INPUTS_DIR RUNS

LIBRARY is the benchmark's shared library (decode_c.c, linked with the
library); celflip must be importable (the release build's python/ folder).
For each input, RUNS rounds, each decoding every frame once through:
the C API (decode_c.c), celflip.open (the extension), the ctypes layer
(ctypes_layer.py, the alternative) and Pillow with the plug-in (each frame
copied into the image). Times are the thread's CPU time, so that other
processes on the machine count less; the C and Python runs of a round come
one after the other, and each ratio is the median of the rounds' ratios.
Prints a Markdown table."""

import ctypes
import os
import statistics
import sys
import time

from PIL import Image, ImageSequence

import celflip
import celflip.pillow  # noqa: F401

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ctypes_layer import Layer  # noqa: E402


def through_extension(data):
    count = 0
    with celflip.open(data) as decoder:
        for frame in decoder:
            frame.pixels[len(frame.pixels) // 2]
            count += 1
    return count


def through_ctypes(layer, data):
    count = 0
    for frame in layer.frames(data):
        frame.pixels[len(frame.pixels) // 2]
        count += 1
    return count


def through_pillow(path):
    count = 0
    with Image.open(path) as image:
        for frame in ImageSequence.Iterator(image):
            frame.load()
            count += 1
    return count


def timed(work, *args):
    start = time.thread_time_ns()
    result = work(*args)
    return time.thread_time_ns() - start, result


def main():
    library, inputs, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    lib = ctypes.CDLL(library)
    lib.celflip_bench_decode.restype = ctypes.c_int64
    lib.celflip_bench_decode.argtypes = [ctypes.c_char_p, ctypes.c_size_t,
                                         ctypes.POINTER(ctypes.c_int)]
    layer = Layer(library)
    print("| input | frames | C ms | celflip.open ms | over C | ctypes layer ms | over C "
          "| Pillow plug-in ms |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    with open(os.path.join(inputs, "manifest.tsv")) as manifest:
        rows = [line.rstrip("\n").split("\t") for line in manifest]
    for name, file_name, frames, *_ in rows:
        path = os.path.join(inputs, file_name)
        with open(path, "rb") as f:
            data = f.read()
        c_ms, ext_ms, ctypes_ms, pil_ms, ext_ratio, ctypes_ratio = [], [], [], [], [], []
        for _ in range(runs):
            count = ctypes.c_int()
            c_ns = lib.celflip_bench_decode(data, len(data), ctypes.byref(count))
            ext_ns, ext_count = timed(through_extension, data)
            c2_ns = lib.celflip_bench_decode(data, len(data), ctypes.byref(count))
            ctypes_ns, ctypes_count = timed(through_ctypes, layer, data)
            pil_ns, pil_count = timed(through_pillow, path)
            if not count.value == ext_count == ctypes_count == pil_count == int(frames):
                sys.exit(f"{file_name}: frame counts differ")
            c_ms.append(c_ns / 1e6)
            c_ms.append(c2_ns / 1e6)
            ext_ms.append(ext_ns / 1e6)
            ctypes_ms.append(ctypes_ns / 1e6)
            pil_ms.append(pil_ns / 1e6)
            ext_ratio.append(ext_ns / c_ns)
            ctypes_ratio.append(ctypes_ns / c2_ns)
        m = statistics.median
        print(f"| {name} | {frames} | {m(c_ms):.2f} | {m(ext_ms):.2f} | "
              f"{(m(ext_ratio) - 1) * 100:+.1f} % | {m(ctypes_ms):.2f} | "
              f"{(m(ctypes_ratio) - 1) * 100:+.1f} % | {m(pil_ms):.2f} |")


if __name__ == "__main__":
    main()
