#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is
# missing (a fresh machine has the compiler, CMake and GoogleTest, but not
# the headers of libpng, zlib and the container libraries liblhasa, libancient
# and libzip), and any further packages named as arguments
# (CI names the tools of its other checks). Does nothing when all are there.
set -euo pipefail
packages=(cmake g++ libgtest-dev libgmock-dev libpng-dev zlib1g-dev pkg-config liblhasa-dev libancient-dev
          libzip-dev "$@")
missing=()
for p in "${packages[@]}"; do
  # The native package (an i386 one may be there too, beside it).
  dpkg -s "$p:$(dpkg --print-architecture)" >/dev/null 2>&1 || dpkg -s "$p" >/dev/null 2>&1 ||
    missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing ${missing[*]}" >&2
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
