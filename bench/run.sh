#!/usr/bin/env bash
# make bench: every benchmark of the project, one after the other.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
for b in landgen_write.sh landgen_cpu.sh landgen_growth.sh landexport.sh landexport_tiles.sh landexport_pipe.sh erosion.sh rivers.sh window_pacing.sh web_pacing.sh web_growth.sh web_erosion.sh web_workers.sh web_studio.sh web_downloads.sh web_scene.sh; do
  if [ -x "$here/$b" ]; then
    echo "== $b"
    "$here/$b" "$build"
  fi
done
# The pipes on the page's workers beside the command line.
if [ -x "$here/web_workers.sh" ]; then
  echo "== web_workers.sh pipes"
  "$here/web_workers.sh" "$build" pipes
fi
