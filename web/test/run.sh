#!/usr/bin/env bash
# The page's browser test, one command: builds the command line and the
# fixture tool (default preset), builds the page (wasm
# preset), installs the test's npm packages from the lock file, and runs
# browser_test.mjs. Where Emscripten, Chromium or Node.js is missing it says
# so and skips (exit 0), except under CI (CI=true), where that fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

missing=()
command -v emcc >/dev/null || missing+=(emscripten)
[ -x "${CHROMIUM:-/usr/bin/chromium}" ] || missing+=(chromium)
command -v npm >/dev/null || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "${CI:-}" = true ]; then
    echo "browser test cannot run: missing ${missing[*]}" >&2
    exit 1
  fi
  echo "browser test skipped: missing ${missing[*]} (apt-get install ${missing[*]})"
  exit 0
fi

# Built each time (nothing to do when up to date), so that a changed fixture
# writer gives its new files.
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
cmake --build --preset default --target celflip make_web_fixtures sample
cmake --preset wasm >/dev/null
cmake --build --preset wasm
if [ "${CI:-}" = true ] || [ ! -d web/test/node_modules/puppeteer-core ]; then
  (cd web/test && npm ci --no-audit --no-fund --loglevel=error)
fi
node web/test/browser_test.mjs
