#!/usr/bin/env bash
# Checks that the shared library exports the C API and nothing else.
#   check-exports.sh build/libcelflip.so
set -euo pipefail
library=$1
others=$(nm -D --defined-only "$library" | awk '{print $NF}' | grep -v '^celflip_' || true)
if [ -n "$others" ]; then
  echo "$library exports symbols besides the C API:"
  echo "$others"
  exit 1
fi
echo "$library exports only celflip_*: $(nm -D --defined-only "$library" | grep -c ' celflip_') symbols"
