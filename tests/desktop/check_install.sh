#!/usr/bin/env bash
# The desktop files as installed: installs the build into a temporary prefix,
# builds that prefix's MIME database with update-mime-database, and checks
# with `gio info` (XDG_DATA_DIRS=PREFIX/share:/usr/share, as a desktop session
# would have it) that a file of every form Celflip reads gets its type, named
# with its usual extension and with none (by its content); that a netpbm .pbm
# stays netpbm's; and that celflip.thumbnailer names those types, that its
# TryExec is found on PATH=PREFIX/bin and that its Exec line, filled in as a
# file manager fills it, writes a PNG thumbnail of each. (The thumbnails'
# pixels are checked by the Thumbnailer tests of celflip_tests.)
# Exit status 77 (skipped) without update-mime-database (shared-mime-info) or
# gio (libglib2.0-bin).
#   check_install.sh CMAKE BUILD_DIR MAKE_DESKTOP_FIXTURES
set -euo pipefail
cmake=$1 build=$2 make_fixtures=$3
runner=${CELFLIP_RUNNER:-}
for tool in update-mime-database gio; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: no $tool (Debian: shared-mime-info, libglib2.0-bin)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
fail=0
bad() { echo "FAIL: $*"; fail=1; }

[ -f "$prefix/share/mime/packages/celflip.xml" ] || bad "share/mime/packages/celflip.xml not installed"
export XDG_DATA_DIRS=$prefix/share:/usr/share XDG_DATA_HOME=$work/data-home
# It says nothing when all is well (and exits with 0 even on a bad file).
said=$(update-mime-database "$prefix/share/mime" 2>&1)
[ -z "$said" ] || bad "update-mime-database: $said"
files="$work/Amiga files #1"
mkdir -p "$files" "$XDG_DATA_HOME"
$runner "$make_fixtures" "$files" >"$work/types.txt"

type_of() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
expect_type() { # FILE TYPE WHAT
  local got
  got=$(type_of "$1")
  if [ "$got" = "$2" ]; then echo "ok   $3: $2"; else bad "$3: $got, not $2"; fi
}
while read -r name type; do
  expect_type "$files/$name" "$type" "$name"
  # The same bytes with no extension: found by their content alone.
  mkdir -p "$work/bare/$name"
  cp "$files/$name" "$work/bare/$name/picture"
  expect_type "$work/bare/$name/picture" "$type" "$name without its extension"
done <"$work/types.txt"
printf 'P1\n2 2\n0 1\n1 0\n' >"$work/netpbm.pbm"
expect_type "$work/netpbm.pbm" image/x-portable-bitmap "a netpbm .pbm"

thumbnailer=$prefix/share/thumbnailers/celflip.thumbnailer
if [ ! -f "$prefix/bin/celflip-thumbnailer" ]; then
  [ ! -f "$thumbnailer" ] || bad "celflip.thumbnailer installed without its program"
  echo "no thumbnailer in this build (CELFLIP_PNG=OFF): its checks skipped"
  exit $fail
fi
[ -f "$thumbnailer" ] || { bad "share/thumbnailers/celflip.thumbnailer not installed"; exit 1; }
key() { sed -n "s/^$1=//p" "$thumbnailer"; }
PATH=$prefix/bin:$PATH command -v "$(key TryExec)" >/dev/null || bad "TryExec $(key TryExec) not on PATH"
mime_types=";$(key MimeType)"
while read -r name type; do
  case $mime_types in *";$type;"*) ;; *) bad "MimeType lacks $type" ;; esac
done <"$work/types.txt"

# %s the size, %u the input's URI, %i its path, %o the output: each a word
# of its own, as GLib's shell parser splits the line.
uri_of() { # every byte but the unreserved ones and "/" escaped, as GIO does
  local LC_ALL=C path=$1 uri=file:// c hex i
  for ((i = 0; i < ${#path}; i++)); do
    c=${path:i:1}
    case $c in
      [A-Za-z0-9/._~-]) uri+=$c ;;
      *) printf -v hex '%%%02X' "'$c" && uri+=$hex ;;
    esac
  done
  echo "$uri"
}
read -r -a exec_words <<<"$(key Exec)"
while read -r name type; do
  input=$files/$name output=$work/thumbnails/$name.png
  mkdir -p "$work/thumbnails"
  command=()
  for word in "${exec_words[@]}"; do
    case $word in
      %s) command+=(128) ;; %u) command+=("$(uri_of "$input")") ;; %i) command+=("$input") ;;
      %o) command+=("$output") ;; *) command+=("$word") ;;
    esac
  done
  # The program as PATH finds it, through the emulator of a cross build.
  command[0]=$(PATH=$prefix/bin:$PATH command -v "${command[0]}")
  [ -z "$runner" ] || command=("$runner" "${command[@]}")
  if ! "${command[@]}"; then
    bad "$name: the Exec line failed"
  elif [ "$(head -c 8 "$output" | od -An -tx1 | tr -d ' ')" != 89504e470d0a1a0a ]; then
    bad "$name: the thumbnail is not a PNG file"
  else
    echo "ok   $name: thumbnail made by the Exec line"
  fi
done <"$work/types.txt"
exit $fail
