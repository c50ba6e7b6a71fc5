#!/usr/bin/env bash
# Benchmarks, one command: bench/run.sh
# Builds the release preset with the benchmark tools, makes the inputs, times
# the converter against the file-writing floor and ffmpeg with hyperfine (BMP
# frames, and PNG frames and APNG against ffmpeg's PNG frames, with sizes),
# measures peak memory with /usr/bin/time -v, runs the micro-benchmarks and
# libpng against libspng, and prints the tables (also kept in build-release/bench-run/results.md).
# CELFLIP_BENCH_RUNS sets the timed runs per command (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."

# The build's packages and the benchmark's tools, whichever are missing.
tools/install-packages.sh libbenchmark-dev libspng-dev libarchive-dev hyperfine ffmpeg time python3

cmake --preset release -DCELFLIP_BENCH=ON >/dev/null
cmake --build --preset release --target celflip celflip_bench_inputs celflip_floor celflip_micro \
  celflip_png_libraries celflip_zip_libraries >/dev/null

bin=$PWD/build-release
work=$bin/bench-run
out=$work/out
runs=${CELFLIP_BENCH_RUNS:-10}
rm -rf "$work"
mkdir -p "$work/inputs" "$out"
"$bin/bench/celflip_bench_inputs" "$work/inputs"

# Peak resident memory (KiB) of one run of a command, after clearing the outputs.
peak_kib() {
  rm -f "$out"/*.bmp
  /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" </dev/null
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt"
}

: >"$work/memory.tsv"
: >"$work/png_sizes.tsv"
while IFS=$'\t' read -r name file frames frame_bytes planar_bytes; do
  stem=${file%%.*}
  cp "$work/inputs/$file" "$out/$file"
  echo "== $name" >&2
  conv=("$bin/celflip" "$out/$file")
  floor=("$bin/bench/celflip_floor" "$out/floor_$stem" "$frames" "$frame_bytes")
  ff=(ffmpeg -v error -i "$out/$file" -fps_mode passthrough -f image2 "$out/ff_$stem%d.bmp")
  ff24=(ffmpeg -v error -i "$out/$file" -fps_mode passthrough -pix_fmt bgr24 -f image2
        "$out/ff24_$stem%d.bmp")
  hyperfine --style basic --warmup 2 --runs "$runs" --prepare "rm -f $out/*.bmp" \
    --export-json "$work/$stem.json" \
    -n celflip "${conv[*]}" -n floor "${floor[*]}" -n ffmpeg "${ff[*]}" \
    -n "ffmpeg bgr24" "${ff24[*]}" >&2
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$stem" "$(stat -c %s "$out/$file")" \
    "$planar_bytes" "$frame_bytes" "$(peak_kib "${conv[@]}")" "$(peak_kib "${floor[@]}")" \
    "$(peak_kib "${ff[@]}")" "$(peak_kib "${ff24[@]}")" >>"$work/memory.tsv"
  rm -f "$out"/*.bmp

  # PNG frames against ffmpeg's, as the issue's command line writes them (ffmpeg
  # then repeats frames to keep a constant rate), and one APNG of the input.
  png=("$bin/celflip" --format png "$out/$file")
  apng=("$bin/celflip" --format apng --output-dir "$out/apng" "$out/$file")
  ffpng=(ffmpeg -v error -i "$out/$file" -f image2 "$out/ffpng_$stem%d.png")
  mkdir -p "$out/apng"
  hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -rf $out/*.png $out/apng/*.png" \
    --export-json "$work/${stem}_png.json" \
    -n "celflip png" "${png[*]}" -n "celflip apng" "${apng[*]}" -n "ffmpeg png" "${ffpng[*]}" >&2
  # Sizes of the same frames: ffmpeg without repeats for the comparison.
  rm -rf "$out"/*.png "$out"/apng/*.png
  "${png[@]}" >/dev/null </dev/null
  "${apng[@]}" >/dev/null </dev/null
  ffmpeg -v error -nostdin -i "$out/$file" -fps_mode passthrough -f image2 "$out/ffpng_$stem%d.png"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$stem" \
    "$(cat "$out/$stem"[0-9]*.png | wc -c)" "$(ls "$out/$stem"[0-9]*.png | wc -l)" \
    "$(cat "$out/ffpng_$stem"*.png | wc -c)" "$(cat "$out/apng/$stem.png" | wc -c)" \
    >>"$work/png_sizes.tsv"
  rm -rf "$out"/*.png "$out"/apng "$out/$file"
done <"$work/inputs/manifest.tsv"

echo "== libpng against libspng" >&2
if [ -x "$bin/bench/celflip_png_libraries" ]; then
  "$bin/bench/celflip_png_libraries" "$work/inputs" >"$work/png_libraries.tsv"
fi

echo "== libzip against libarchive (zip archives read from memory)" >&2
if [ -x "$bin/bench/celflip_zip_libraries" ]; then
  zips=()
  [ -f ../shared/corpus/containers/hstimager-special_chars.zip ] &&
    zips+=(../shared/corpus/containers/hstimager-special_chars.zip)
  "$bin/bench/celflip_zip_libraries" "${zips[@]}" | tee "$work/zip_libraries.tsv" >&2
fi

echo "== micro-benchmarks" >&2
"$bin/bench/celflip_micro" --benchmark_format=json --benchmark_out="$work/micro.json" \
  --benchmark_out_format=json >/dev/null

python3 bench/report.py "$work" "$(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo +)" |
  tee "$work/results.md"
