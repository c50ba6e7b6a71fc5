#!/usr/bin/env bash
# The collection benchmark, one command: bench/collection.sh
# Makes 1,000 pictures and 50 animations with the fixture writers
# (make_collection.cpp) and times their conversion into BMP frames:
#   (a) one `celflip -j 1` run over the folder,
#   (b) one `celflip` run over the folder, on every core,
#   (c) one celflip process a file, through `xargs -P` with as many processes,
#   (d) one ffmpeg process a file, through `xargs -P` with as many processes;
# then the peak memory of (b) on the collection and on one four times as
# large, and prints the table (also in build-release/bench-collection/results.md).
# CELFLIP_BENCH_RUNS sets the timed runs per command (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."

# The build's packages and the benchmark's tools, whichever are missing.
tools/install-packages.sh libbenchmark-dev hyperfine ffmpeg time python3

cmake --preset release -DCELFLIP_BENCH=ON >/dev/null
cmake --build --preset release --target celflip celflip_bench_collection >/dev/null

bin=$PWD/build-release
work=$bin/bench-collection
out=$work/out
runs=${CELFLIP_BENCH_RUNS:-5}
jobs=$(nproc)
rm -rf "$work"
mkdir -p "$work"
"$bin/bench/celflip_bench_collection" "$work/in"
find "$work/in" -type f | sort >"$work/files.txt"
echo "$(wc -l <"$work/files.txt") files, $(du -sh "$work/in" | cut -f1)" >&2

one_ffmpeg='ffmpeg -v error -nostdin -i "$1" -f image2 "$2/$(basename "$1" | cut -d. -f1)%d.bmp"'
hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -rf $out && mkdir $out" \
  --export-json "$work/times.json" \
  -n "a" "$bin/celflip -j 1 --output-dir $out $work/in" \
  -n "b" "$bin/celflip --output-dir $out $work/in" \
  -n "c" "xargs -a $work/files.txt -P $jobs -n 1 $bin/celflip --output-dir $out" \
  -n "d" "xargs -a $work/files.txt -P $jobs -I {} sh -c '$one_ffmpeg' sh {} $out" >&2

# Peak resident memory (KiB) of (b) over a folder.
peak_kib() {
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -v "$bin/celflip" --output-dir "$out" "$1" >/dev/null 2>"$work/time.txt"
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt"
}
# Four times the collection: hard links of the same files in four folders.
mkdir -p "$work/four"
for n in 1 2 3 4; do cp -al "$work/in" "$work/four/copy$n"; done
files=$(wc -l <"$work/files.txt")
printf '%s\t%s\n' "$files" "$(peak_kib "$work/in")" >"$work/memory.tsv"
printf '%s\t%s\n' "$((4 * files))" "$(peak_kib "$work/four")" >>"$work/memory.tsv"
rm -rf "$out"

python3 - "$work" "$jobs" "$(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo +)" <<'PY' |
import datetime, json, os, sys
work, jobs, commit = sys.argv[1], sys.argv[2], sys.argv[3]
with open(os.path.join(work, "times.json")) as f:
    results = {r["command"]: r for r in json.load(f)["results"]}
med = {k: r["median"] for k, r in results.items()}
cpu = {k: r["user"] + r["system"] for k, r in results.items()}
names = {
    "a": "(a) `celflip -j 1 DIR`",
    "b": f"(b) `celflip DIR` ({jobs} threads)",
    "c": f"(c) celflip per file, `xargs -P {jobs}`",
    "d": f"(d) ffmpeg per file, `xargs -P {jobs}`",
}
print(f"Date: {datetime.date.today()}, commit {commit}, load average at the end "
      f"{os.getloadavg()[0]:.2f}, {os.cpu_count()} cores\n")
print("| run | wall clock (median) | CPU time (user + system) | (b) faster by |")
print("|---|---:|---:|---:|")
for k in "abcd":
    ratio = "" if k == "b" else f"{med[k] / med['b']:.2f} ×"
    print(f"| {names[k]} | {med[k]:.2f} s | {cpu[k]:.2f} s | {ratio} |")
targets = [("(b) at least 1.8 × faster than (a)", med["a"] / med["b"] >= 1.8),
           ("(b) at least 2 × faster than (c)", med["c"] / med["b"] >= 2),
           ("(b) at least 10 × faster than (d)", med["d"] / med["b"] >= 10)]
print()
for text, ok in targets:
    print(f"- {text}: {'yes' if ok else '**no**'}")
print("\nPeak resident memory of (b):\n")
print("| files | peak MiB |")
print("|---:|---:|")
with open(os.path.join(work, "memory.tsv")) as rows:
    for line in rows:
        files, kib = line.split()
        print(f"| {int(files):,} | {int(kib) / 1024:.1f} |")
PY
  tee "$work/results.md"
