#!/usr/bin/env bash
# The disk benchmark, one command: bench/disk.sh
# Makes an 880 KB FFS floppy image of 50 pictures with the tests' ADF writer
# (make_disk.cpp) and times the conversion of every picture on it into BMP
# frames:
#   (a) one `celflip -j 1 disk.adf` run,
#   (b) one `celflip disk.adf` run, on every core,
#   (c) `unadf` extracting the disk, then one celflip process a file, in turn,
#   (d) `unadf`, then one celflip process a file through `xargs -P` on every core;
# then the peak memory of (b), and prints the table (also in
# build-release/bench-disk/results.md). CELFLIP_BENCH_RUNS sets the timed runs
# per command (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."

# The build's packages and the benchmark's tools, whichever are missing.
tools/install-packages.sh libbenchmark-dev hyperfine unadf time python3

cmake --preset release -DCELFLIP_BENCH=ON >/dev/null
cmake --build --preset release --target celflip celflip_bench_disk >/dev/null

bin=$PWD/build-release
work=$bin/bench-disk
out=$work/out
x=$work/extracted
runs=${CELFLIP_BENCH_RUNS:-10}
jobs=$(nproc)
rm -rf "$work"
mkdir -p "$work"
"$bin/bench/celflip_bench_disk" "$work/disk.adf"
disk=$work/disk.adf

# unadf, then celflip on every file it wrote.
extract="rm -rf $x && mkdir $x && unadf $disk -d $x >/dev/null"
each="find $x -type f -print0 | sort -z"
hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -rf $out && mkdir $out" \
  --export-json "$work/times.json" \
  -n "a" "$bin/celflip -j 1 --output-dir $out $disk" \
  -n "b" "$bin/celflip --output-dir $out $disk" \
  -n "c" "$extract && $each | xargs -0 -n 1 $bin/celflip --output-dir $out >/dev/null" \
  -n "d" "$extract && $each | xargs -0 -P $jobs -n 1 $bin/celflip --output-dir $out >/dev/null" >&2
# Every run writes the same frames: 50 files.
test "$(find "$out" -name '*.bmp' | wc -l)" -eq 50

rm -rf "$out" && mkdir "$out"
/usr/bin/time -v "$bin/celflip" --output-dir "$out" "$disk" >/dev/null 2>"$work/time.txt"
peak=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt")

python3 - "$work" "$jobs" "$peak" "$(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo +)" <<'PY' |
import datetime, json, os, sys
work, jobs, peak, commit = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
with open(os.path.join(work, "times.json")) as f:
    results = {r["command"]: r for r in json.load(f)["results"]}
med = {k: r["median"] for k, r in results.items()}
cpu = {k: r["user"] + r["system"] for k, r in results.items()}
names = {
    "a": "(a) `celflip -j 1 disk.adf`",
    "b": f"(b) `celflip disk.adf` ({jobs} threads)",
    "c": "(c) `unadf`, then celflip per file in turn",
    "d": f"(d) `unadf`, then celflip per file, `xargs -P {jobs}`",
}
print(f"Date: {datetime.date.today()}, commit {commit}, load average at the end "
      f"{os.getloadavg()[0]:.2f}, {os.cpu_count()} cores\n")
print("| run | wall clock (median) | CPU time (user + system) | against (a) | against (b) |")
print("|---|---:|---:|---:|---:|")
for k in "abcd":
    print(f"| {names[k]} | {med[k] * 1000:.1f} ms | {cpu[k] * 1000:.1f} ms | "
          f"{med[k] / med['a']:.2f} × | {med[k] / med['b']:.2f} × |")
print(f"\nPeak resident memory of (b): {peak / 1024:.1f} MiB")
PY
  tee "$work/results.md"
