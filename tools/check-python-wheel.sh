#!/usr/bin/env bash
# The Python package as a user gets it: `pip wheel` builds a wheel from the
# repository with what Debian provides (no build isolation, no index: nothing
# fetched), a fresh virtual environment (with the system's site packages, for
# Debian's Pillow and pytest) installs it, and the package's tests run
# against the installed copy from outside the source tree. The wheel must
# carry the library: its module may need no libcelflip nor a library a fresh
# machine lacks, no path into a build folder, and export nothing but its
# entry point.
#   tools/check-python-wheel.sh [BUILD_DIR]   (a build with tests, default build/:
#                                              its celflip and make_web_fixtures)
# Uses /usr/bin/python3 (Debian's; python3-dev, python3-pip, python3-venv,
# python3-setuptools, python3-pil, python3-pytest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$python" -m pip wheel --quiet --no-build-isolation --no-deps --no-index -w "$work/dist" "$root/python"
wheel=$(ls "$work"/dist/celflip-*.whl)
echo "built $(basename "$wheel") ($(stat -c %s "$wheel") bytes)"
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-deps "$wheel"

module=$(ls "$work"/venv/lib/python3*/site-packages/celflip/_celflip*.so)
if ldd "$module" | grep -q celflip; then
  echo "$module needs a libcelflip:"; ldd "$module"; exit 1
fi
if readelf -d "$module" | grep -qE 'R(UN)?PATH'; then
  echo "$module carries a library path:"; readelf -d "$module" | grep -E 'R(UN)?PATH'; exit 1
fi
# Only libraries every Debian system has (Priority: required): no libpng, and
# none of the container libraries (liblhasa, libancient, libzip).
needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in $needed; do
  case "$library" in
    libc.so.* | libm.so.* | libstdc++.so.* | libgcc_s.so.* | libz.so.* | ld-linux*) ;;
    *) echo "$module needs $library, which a fresh machine may lack"; exit 1 ;;
  esac
done
exports=$(nm -D --defined-only "$module" | awk '{print $NF}')
[ "$exports" = PyInit__celflip ] || { echo "$module exports: $exports"; exit 1; }
echo "$(basename "$module") needs: $(ldd "$module" | awk '/=>/ {print $1}' | tr '\n' ' ')"

cd "$work" # nothing of the source tree on the module path
"$work/venv/bin/python" - <<'PY'
import sys
import celflip, celflip.pillow
assert celflip.__file__.startswith(sys.prefix), celflip.__file__
print("celflip", celflip.__version__, "imported from", celflip.__file__)
PY
CELFLIP_PROGRAM=$build/celflip CELFLIP_MAKE_FIXTURES=$build/make_web_fixtures \
  "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
