"""Instructions executed per decode (valgrind's callgrind, which counts the
same whatever else the machine runs), for each way run.py times:

    instructions.py LIBRARY INPUTS_DIR

Each count is the difference between a process that decodes the input three
times and one that decodes it once, halved: the interpreter's start, the
imports and reading the file cancel out. Prints a Markdown table."""

import ctypes
import os
import re
import subprocess
import sys

WAYS = ("C", "celflip.open", "ctypes")


def child(library, way, path, runs):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import run as bench

    with open(path, "rb") as f:
        data = f.read()
    lib = ctypes.CDLL(library)
    lib.celflip_bench_decode.restype = ctypes.c_int64
    lib.celflip_bench_decode.argtypes = [ctypes.c_char_p, ctypes.c_size_t,
                                         ctypes.POINTER(ctypes.c_int)]
    layer = bench.Layer(library)
    count = ctypes.c_int()
    work = {
        "C": lambda: lib.celflip_bench_decode(data, len(data), ctypes.byref(count)),
        "celflip.open": lambda: bench.through_extension(data),
        "ctypes": lambda: bench.through_ctypes(layer, data),
    }[way]
    for _ in range(runs):
        work()


def collected(library, way, path, runs):
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", sys.executable,
         os.path.abspath(__file__), "--child", library, way, path, str(runs)],
        capture_output=True, text=True, check=True,
    )
    return int(re.search(r"Collected : (\d+)", result.stderr)[1])


def main():
    if sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
        return
    library, inputs = os.path.abspath(sys.argv[1]), sys.argv[2]
    print("| input | C instructions | celflip.open | over C | ctypes layer | over C |")
    print("|---|---:|---:|---:|---:|---:|")
    with open(os.path.join(inputs, "manifest.tsv")) as manifest:
        rows = [line.rstrip("\n").split("\t") for line in manifest]
    for name, file_name, *_ in rows:
        path = os.path.abspath(os.path.join(inputs, file_name))
        per_run = {way: (collected(library, way, path, 3) - collected(library, way, path, 1)) / 2
                   for way in WAYS}
        c = per_run["C"]
        print(f"| {name} | {c / 1e6:.1f} M | {per_run['celflip.open'] / 1e6:.1f} M | "
              f"{(per_run['celflip.open'] / c - 1) * 100:+.1f} % | "
              f"{per_run['ctypes'] / 1e6:.1f} M | {(per_run['ctypes'] / c - 1) * 100:+.1f} % |")


if __name__ == "__main__":
    main()
