"""Decoding through Python against the C library, decode only, on the
benchmark inputs (bench/make_inputs.cpp):

    run.py LIBRARY INPUTS_DIR RUNS

LIBRARY is the benchmark's shared library (decode_c.c, linked with the
library); celflip must be importable (the release build's python/ folder).
For each input, RUNS rounds, each decoding every frame through:
the C API (decode_c.c), celflip.open (the extension), the ctypes layer
(ctypes_layer.py, the alternative) and Pillow with the plug-in (each frame
copied into the image). Times are the thread's CPU time, so that other
processes on the machine count less. In a round each way runs twice in a
row and the second run is timed (the memory the first one let go is warm,
as it is for a program that decodes file after file). Times are medians;
"over C" compares the medians, "least over least" the fastest runs (the
least disturbed by other processes).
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
    print("| input | frames | C ms | celflip.open ms | over C | least over least "
          "| ctypes layer ms | over C | least over least | Pillow plug-in ms |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    with open(os.path.join(inputs, "manifest.tsv")) as manifest:
        rows = [line.rstrip("\n").split("\t") for line in manifest]
    for name, file_name, frames, *_ in rows:
        path = os.path.join(inputs, file_name)
        with open(path, "rb") as f:
            data = f.read()
        times = {"C": [], "celflip.open": [], "ctypes": [], "Pillow": []}
        count = ctypes.c_int()
        runs_of = {
            "C": lambda: (lib.celflip_bench_decode(data, len(data), ctypes.byref(count)),
                          count.value),
            "celflip.open": lambda: timed(through_extension, data),
            "ctypes": lambda: timed(through_ctypes, layer, data),
            "Pillow": lambda: timed(through_pillow, path),
        }
        for _ in range(runs):
            for way, run in runs_of.items():
                run()  # once untimed: each way timed as it runs again and again
                ns, frames_seen = run()
                if frames_seen != int(frames):
                    sys.exit(f"{file_name}: {way} gave {frames_seen} frames, not {frames}")
                times[way].append(ns)
        c_ms, ext_ms, ctypes_ms, pil_ms = (
            [ns / 1e6 for ns in times[way]] for way in ("C", "celflip.open", "ctypes", "Pillow"))
        m = statistics.median

        def over(way):
            return f"{(m(way) / m(c_ms) - 1) * 100:+.1f} % | {(min(way) / min(c_ms) - 1) * 100:+.1f} %"

        print(f"| {name} | {frames} | {m(c_ms):.2f} | {m(ext_ms):.2f} | {over(ext_ms)} | "
              f"{m(ctypes_ms):.2f} | {over(ctypes_ms)} | {m(pil_ms):.2f} |")


if __name__ == "__main__":
    main()
