#!/usr/bin/env bash
# Runs the converter on randomly damaged copies of the real files in
# ../shared/corpus and fails on any crash (death by a signal) or hang.
#   fuzz/damage_corpus.sh [COUNT [SEED]]
# CELFLIP names the program (default build-release/celflip); TIMEOUT the
# seconds one run may take (default 60). Frame files may not grow past 64 MiB
# (a damaged header can ask for pictures of up to 2 GiB per frame): such a
# write fails and is reported like any other, without a signal. Files that
# crash or hang are kept in build-damaged/.
set -uo pipefail
cd "$(dirname "$0")/.."

count=${1:-1000}
seed=${2:-$(date +%s)}
celflip=${CELFLIP:-build-release/celflip}
limit=${TIMEOUT:-60}
corpus=../shared/corpus

if [ ! -d "$corpus" ]; then
  echo "damage_corpus: no corpus at $corpus, skipped"
  exit 0
fi
if [ ! -x "$celflip" ]; then
  echo "damage_corpus: $celflip not built (cmake --preset release && cmake --build --preset release)"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/run"
c++ -std=c++20 -O2 -o "$work/damage" fuzz/damage_corpus.cpp || exit 1
"$work/damage" "$seed" "$count" "$work/in" "$corpus"/*.iff "$corpus"/*.anim || exit 1

declare -A statuses=()
crashes=0 hangs=0 runs=0
for f in "$work/in"/*.iff; do
  cp "$f" "$work/run/"
  (
    trap '' XFSZ
    ulimit -f $((64 * 1024))
    exec timeout -k 5 "$limit" "$celflip" "$work/run/${f##*/}" > /dev/null 2>&1
  )
  rc=$?
  rm -f "$work/run"/*
  runs=$((runs + 1))
  statuses[$rc]=$(( ${statuses[$rc]:-0} + 1 ))
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    hangs=$((hangs + 1))
    echo "HANG  ${f##*/}"
    mkdir -p build-damaged && cp "$f" "build-damaged/hang-${f##*/}"
  elif [ $rc -gt 2 ]; then
    crashes=$((crashes + 1))
    echo "CRASH ${f##*/} (status $rc)"
    mkdir -p build-damaged && cp "$f" "build-damaged/crash-${f##*/}"
  fi
done

summary=""
for s in "${!statuses[@]}"; do summary+=" status $s: ${statuses[$s]};"; done
echo "damage_corpus: seed $seed, $runs damaged files,$summary crashes $crashes, hangs $hangs"
[ $crashes -eq 0 ] && [ $hangs -eq 0 ]
