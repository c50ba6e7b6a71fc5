#!/bin/sh
# Runs the Python package's tests (CTest's Python.Package):
#   run.sh PYTHON PACKAGE_DIR CELFLIP MAKE_WEB_FIXTURES [pytest arguments]
# PACKAGE_DIR holds the importable package (the build's python/ folder).
# Exits 77 (skipped) when PYTHON lacks pytest or Pillow (Debian:
# python3-pytest, python3-pil).
set -eu
python=$1 package=$2
CELFLIP_PROGRAM=$3 CELFLIP_MAKE_FIXTURES=$4
export CELFLIP_PROGRAM CELFLIP_MAKE_FIXTURES
shift 4
if ! "$python" -c 'import pytest, PIL' 2>/dev/null; then
  echo "$python has no pytest or Pillow (python3-pytest, python3-pil): skipped"
  exit 77
fi
PYTHONPATH=$package${PYTHONPATH:+:$PYTHONPATH} exec "$python" -m pytest -q -p no:cacheprovider \
  "$(dirname "$0")" "$@"
