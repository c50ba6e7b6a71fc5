#!/usr/bin/env bash
# Every file of a folder of real files, converted by the program and decoded
# by a C program through the library alone, must give the same frames (the
# BMP files' pixel arrays) and the same report lines (less the program's
# banner and its lines about the files it writes), and agree on success.
#   compare_with_program.sh CELFLIP FRAMES_DUMP CORPUS_DIR
# Exits 77 (skipped) when the folder is absent. CELFLIP_RUNNER, when set,
# runs both programs (an emulator, for a build for another machine).
set -euo pipefail
celflip=$1 dump=$2 corpus=$3
runner=(${CELFLIP_RUNNER:-})
[ -d "$corpus" ] || { echo "no corpus at $corpus"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checked=0
for file in "$corpus"/*; do
  [ -f "$file" ] || continue
  case $(head -c 4 "$file") in FORM | LIST | "CAT " | FOR4 | FOR8) ;; *) continue ;; esac
  rm -rf "$work"/*
  mkdir "$work/cli" "$work/api"
  cp "$file" "$work/cli/in.iff"
  cli_status=0 api_status=0
  (cd "$work/cli" && "${runner[@]}" "$celflip" in.iff > report.txt) || cli_status=$?
  "${runner[@]}" "$dump" "$file" "$work/api/in" > "$work/api/report.txt" || api_status=$?
  if [ "$cli_status" != "$api_status" ]; then
    echo "$file: the program exits $cli_status, the library's caller $api_status"; exit 1
  fi
  tail -n +3 "$work/cli/report.txt" | grep -a -v -e '^Allocating file header! (Once)$' -e '^Saving as ' \
    > "$work/cli/lines.txt" || true
  if ! cmp -s "$work/cli/lines.txt" "$work/api/report.txt"; then
    echo "$file: the report lines differ"; diff "$work/cli/lines.txt" "$work/api/report.txt" | head; exit 1
  fi
  frames=0
  for bmp in "$work"/cli/in*.bmp; do
    [ -f "$bmp" ] || continue
    n=${bmp##*/in}; n=${n%.bmp}
    if ! tail -c +55 "$bmp" | cmp -s - "$work/api/in$n.raw"; then
      echo "$file: frame $n differs"; exit 1
    fi
    frames=$((frames + 1))
  done
  raws=$(find "$work/api" -name '*.raw' | wc -l)
  [ "$frames" = "$raws" ] || { echo "$file: $frames frame files against $raws frames"; exit 1; }
  checked=$((checked + 1))
done
echo "$checked files: the same frames and report lines"
