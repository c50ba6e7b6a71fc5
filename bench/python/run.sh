#!/usr/bin/env bash
# Decoding through Python against the C library on the benchmark inputs
# (decode only): builds the release preset with the benchmark tools and the
# Python extension, makes the inputs and prints the tables of run.py (CPU
# time) and, when valgrind is installed, instructions.py (instructions).
#   bench/python/run.sh        (CELFLIP_BENCH_RUNS rounds, default 21)
# Uses Debian's /usr/bin/python3 with python3-pil (and python3-dev to build).
set -euo pipefail
cd "$(dirname "$0")/../.."
python=/usr/bin/python3
cmake --preset release -DCELFLIP_BENCH=ON -DPython3_EXECUTABLE=$python >/dev/null
cmake --build --preset release --target celflip_bench_inputs celflip_bench_decode celflip_python \
  >/dev/null
work=build-release/python-bench
mkdir -p "$work/inputs"
build-release/bench/celflip_bench_inputs "$work/inputs"
export PYTHONPATH=$PWD/build-release/python
library=build-release/bench/libcelflip_bench_decode.so
"$python" bench/python/run.py "$library" "$work/inputs" "${CELFLIP_BENCH_RUNS:-21}"
if command -v valgrind >/dev/null; then
  echo
  "$python" bench/python/instructions.py "$library" "$work/inputs"
fi
