#!/usr/bin/env bash
# Checks that every C and C++ source follows .clang-format; prints the files
# that do not (run `clang-format -i FILE` on them).
set -euo pipefail
cd "$(dirname "$0")/.."
bad=0
while IFS= read -r f; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "$f is not formatted"
    bad=1
  fi
done < <(git ls-files '*.cpp' '*.h' '*.c')
exit $bad
