#!/usr/bin/env python3
"""Prints the benchmark tables from the files bench/run.sh leaves in its folder."""
import datetime
import json
import os
import sys

work, commit = sys.argv[1], sys.argv[2]
MIB = 1024 * 1024


def mark(ok):
    return "yes" if ok else "**no**"


print(f"Date: {datetime.date.today()}, commit {commit}, load average at the end "
      f"{os.getloadavg()[0]:.2f}, {os.cpu_count()} cores\n")
print("Wall-clock medians from hyperfine; peak resident memory from /usr/bin/time -v.\n")
print("| input | celflip ms | floor ms | ffmpeg ms | ffmpeg bgr24 ms | celflip/floor (≤1.3) "
      "| ffmpeg bgr24/celflip (≥3) | ffmpeg/celflip | peak MiB celflip / floor / ffmpeg / bgr24 "
      "| memory limit MiB |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---|---:|")
with open(os.path.join(work, "memory.tsv")) as rows:
    for line in rows:
        name, stem, in_bytes, planar, frame, m_conv, m_floor, m_ff, m_ff24 = line.rstrip(
            "\n").split("\t")
        with open(os.path.join(work, stem + ".json")) as f:
            med = {r["command"]: r["median"] * 1000 for r in json.load(f)["results"]}
        conv, floor, ff, ff24 = med["celflip"], med["floor"], med["ffmpeg"], med["ffmpeg bgr24"]
        kib = [int(m) for m in (m_conv, m_floor, m_ff, m_ff24)]
        limit = kib[1] * 1024 + int(in_bytes) + 2 * int(planar) + int(frame) + MIB
        print(f"| {name} | {conv:.1f} | {floor:.1f} | {ff:.1f} | {ff24:.1f} "
              f"| {conv / floor:.2f} {mark(conv <= 1.3 * floor)} "
              f"| {ff24 / conv:.1f} {mark(ff24 >= 3 * conv)} | {ff / conv:.1f} "
              f"| {' / '.join(f'{k / 1024:.1f}' for k in kib)} "
              f"| {limit / MIB:.1f} {mark(kib[0] * 1024 <= limit)} |")

print("\nCPU time (user + system, mean over the runs), which other load on the machine "
      "inflates less than the wall clock.\n")
print("| input | celflip ms | floor ms | ffmpeg ms | ffmpeg bgr24 ms | celflip/floor "
      "| ffmpeg bgr24/celflip |")
print("|---|---:|---:|---:|---:|---:|---:|")
with open(os.path.join(work, "memory.tsv")) as rows:
    for line in rows:
        name, stem = line.split("\t")[:2]
        with open(os.path.join(work, stem + ".json")) as f:
            cpu = {r["command"]: (r["user"] + r["system"]) * 1000 for r in json.load(f)["results"]}
        conv, floor, ff, ff24 = cpu["celflip"], cpu["floor"], cpu["ffmpeg"], cpu["ffmpeg bgr24"]
        print(f"| {name} | {conv:.1f} | {floor:.1f} | {ff:.1f} | {ff24:.1f} "
              f"| {conv / floor:.2f} | {ff24 / conv:.1f} |")

print("\nPNG frames (`--format png`) and one APNG (`--format apng`) against "
      "`ffmpeg -i IN -f image2 OUT%d.png`: wall-clock medians and CPU time (user + system, "
      "mean); sizes of all the files, ffmpeg's taken with `-fps_mode passthrough` so that "
      "both hold the same frames (without it ffmpeg repeats some to keep a constant rate).\n")
print("| input | celflip png ms (CPU) | celflip apng ms (CPU) | ffmpeg png ms (CPU) "
      "| ffmpeg/celflip png (≥3) wall, CPU | png bytes celflip / ffmpeg (≤1) | apng bytes |")
print("|---|---:|---:|---:|---:|---:|---:|")
with open(os.path.join(work, "png_sizes.tsv")) as rows:
    for line in rows:
        name, stem, png, frames, ffpng, apng = line.rstrip("\n").split("\t")
        with open(os.path.join(work, stem + "_png.json")) as f:
            results = json.load(f)["results"]
        med = {r["command"]: r["median"] * 1000 for r in results}
        cpu = {r["command"]: (r["user"] + r["system"]) * 1000 for r in results}
        c, a, ff = "celflip png", "celflip apng", "ffmpeg png"
        wall_ratio, cpu_ratio = med[ff] / med[c], cpu[ff] / cpu[c]
        print(f"| {name} | {med[c]:.1f} ({cpu[c]:.1f}) | {med[a]:.1f} ({cpu[a]:.1f}) "
              f"| {med[ff]:.1f} ({cpu[ff]:.1f}) | {wall_ratio:.1f} {mark(wall_ratio >= 3)}, "
              f"{cpu_ratio:.1f} | {int(png):,} / {int(ffpng):,} = {int(png) / int(ffpng):.2f} "
              f"{mark(int(png) <= int(ffpng))} | {int(apng):,} |")

libraries = os.path.join(work, "png_libraries.tsv")
if os.path.exists(libraries) and os.path.getsize(libraries) > 0:
    print("\nlibpng (the project's encoder) against libspng with the same filter and zlib "
          "settings, every frame of each input, CPU time the least of five runs:\n")
    print("| input | method | libpng bytes | libspng bytes | libpng ms | libspng ms |")
    print("|---|---|---:|---:|---:|---:|")
    rows = {}
    with open(libraries) as f:
        for line in f:
            name, library, method, size, ms = line.rstrip("\n").split("\t")
            rows.setdefault((name, method), {})[library] = (int(size), float(ms))
    for (name, method), r in rows.items():
        (pb, pt), (sb, st) = r["libpng"], r["libspng"]
        print(f"| {name} | {method} | {pb:,} | {sb:,} | {pt:.1f} | {st:.1f} |")

with open(os.path.join(work, "micro.json")) as f:
    micro = json.load(f)["benchmarks"]
print("\nRates per second of CPU time (Google Benchmark), so that other load on the "
      "machine does not count.\n")
print("| micro-benchmark | CPU time per run | rate | target |")
print("|---|---:|---|---|")
for b in micro:
    name = b["name"] + (f" ({b['label']})" if b.get("label") else "")
    t = f"{b['cpu_time']:.2f} {b['time_unit']}"
    if "output_bytes_per_second" in b:
        out = b["output_bytes_per_second"] / 1e9
        rate = f"{b['input_bytes_per_second'] / 1e6:.0f} MB/s in, {out:.2f} GB/s out"
        target = f"≥ 1 GB/s out: {mark(out >= 1)}"
    elif "playback_x" in b:
        # The APNG of a 60-frame colour cycle (3.2 s): well under one second
        # of its playback, a tenth of it at most.
        rate = f"{b['frames_per_second']:.0f} frames/s, {b['playback_x']:.0f} × its playback"
        target = f"≤ 100 ms: {mark(b['cpu_time'] <= 100)}"
    elif "input_bytes_per_second" in b:
        rate = (f"{b['input_bytes_per_second'] / 1e6:.0f} MB/s in, "
                f"{b['pixels_per_second'] / 1e6:.0f} Mpixel/s")
        target = ""
    else:
        mpix = b["pixels_per_second"] / 1e6
        rate = f"{mpix:.0f} Mpixel/s"
        label = b.get("label", "") or ("changed columns only" if "changes" in name else "")
        need = 300 if label == "palette" else 200 if label == "HAM8" else None
        target = f"≥ {need} Mpixel/s: {mark(mpix >= need)}" if need else ""
    print(f"| {name} | {t} | {rate} | {target} |")
