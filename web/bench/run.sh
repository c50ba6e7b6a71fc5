#!/usr/bin/env bash
# The WebAssembly module against the native library, on the benchmark inputs
# of bench/make_inputs.cpp: every frame decoded in RGBA through the C API,
# natively (decode_all.cpp, g++ -O3) and in the module under Node.js, and the
# page in headless Chromium (first frame on screen, last frame decoded).
# Prints a Markdown table; CELFLIP_BENCH_RUNS sets the runs per measure (5).
#   web/bench/run.sh      (after the wasm preset, the release preset with
#                          -DCELFLIP_BENCH=ON, and npm ci in web/test)
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${CELFLIP_BENCH_RUNS:-5}
work=build-release/web-bench
mkdir -p "$work/inputs"
cmake --preset release -DCELFLIP_BENCH=ON >/dev/null
cmake --build --preset release --target celflip_static celflip_bench_inputs >/dev/null
cmake --build --preset wasm >/dev/null
build-release/bench/celflip_bench_inputs "$work/inputs"
g++ -std=c++20 -O3 -DNDEBUG -Wall -Wextra -Iinclude web/bench/decode_all.cpp \
  build-release/libcelflip.a -o "$work/decode_all"

inputs=()
while IFS=$'\t' read -r _ file _; do inputs+=("$work/inputs/$file"); done <"$work/inputs/manifest.tsv"
"$work/decode_all" "$runs" "${inputs[@]}" >"$work/native.tsv"
node web/bench/bench.mjs build-wasm/site "$runs" "${inputs[@]}" >"$work/wasm.tsv"

wasm_bytes=$(stat -c %s build-wasm/site/celflip-module.wasm)
echo "Module: celflip-module.wasm $wasm_bytes bytes ($(gzip -9c build-wasm/site/celflip-module.wasm | wc -c) gzipped);" \
  "page scripts and loader $(cat build-wasm/site/*.js | wc -c) bytes ($(cat build-wasm/site/*.js | gzip -9c | wc -c) gzipped)."
echo
echo "| input | frames | native first ms | native all ms | wasm first ms | wasm all ms | wasm/native | wasm all, frames copied out ms | page: first frame on screen ms | page: all decoded ms |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
while IFS=$'\t' read -r name file _; do
  IFS=$'\t' read -r _ nframes nfirst nall < <(grep -F "/$file"$'\t' "$work/native.tsv")
  IFS=$'\t' read -r _ wframes wfirst wall wcopied pfirst pall < <(grep -F "$file"$'\t' "$work/wasm.tsv")
  ratio=$(awk -v a="$wall" -v b="$nall" 'BEGIN { printf "%.2f", a / b }')
  echo "| $name | $nframes | $nfirst | $nall | $wfirst | $wall | $ratio | $wcopied | $pfirst | $pall |"
  [ "$nframes" = "$wframes" ] || echo "frames differ for $file: native $nframes, wasm $wframes" >&2
done <"$work/inputs/manifest.tsv"
