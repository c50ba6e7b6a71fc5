#!/usr/bin/env bash
# Checks that the source folders include one another only downwards:
#   cli, api -> cycle -> convert -> output, render -> decode -> iff -> core
#                 api -> container -> core
# thumbnail, the desktop's thumbnailer, stands apart: like any program
# outside the library it may include only the public header.
# A file may include its own folder, the public header and the folders of
# the stages below its own. Prints each include that goes against the order.
set -euo pipefail
cd "$(dirname "$0")/../src"
declare -A below=(
  [core]=""
  [container]="core"
  [iff]="core"
  [decode]="iff core"
  [render]="decode iff core"
  [output]="core"
  [convert]="render output decode iff core"
  [cycle]="convert render decode iff core"
  [api]="cycle convert render output decode iff container core"
  [cli]="api output container core"
  [thumbnail]=""
)
bad=0
for stage in "${!below[@]}"; do
  [ -d "$stage" ] || continue
  allowed=" $stage ${below[$stage]} celflip "
  while IFS=: read -r file line target; do
    dir=${target%%/*}
    case "$allowed" in *" $dir "*) ;; *) echo "src/$file:$line includes $target"; bad=1 ;; esac
  done < <(grep -rnoE '#include "[^"]+/' "$stage" | sed -E 's/#include "//; s/\/$//; s/^([^:]+):([0-9]+):/\1:\2:/' | sed -E 's/:([0-9]+):(.*)$/:\1:\2\//')
done
for d in */; do
  [ -n "${below[${d%/}]+x}" ] || { echo "src/$d is not a known stage"; bad=1; }
done
exit $bad
