#!/usr/bin/env bash
# The page's erosion and memory (make bench; not a test).
#
#   bench/web_studio.sh BUILD-FOLDER
#
# One landscape (landgen -i9, 512 x 512, LANDGEN_SEED=4242) eroded with landexport's default
# steps three ways, side by side: in the page (erode() in Chromium, its worker on one
# thread; bench/web_studio.mjs), native landexport on one thread and on every core; the
# page's eroded .r16 download is compared with native's. Then the peak memory of Chromium
# (every process of the browser, resident set) growing -i11 (2048 x 2048), reading its
# grid, eroding it once (kept with the landscape before it for undo) and undoing it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
[ -f "$build/web/landview.html" ] || { echo "web_studio: $build/web/landview.html is missing (make web)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
(cd "$dir" && LANDGEN_SEED=4242 "$build/bin/landgen" -i9 -nFRACTAL.ASC </dev/null >/dev/null)
echo "erosion of landgen -i9 (default steps): the page against native landexport; seconds"
for threads in 1 "$(nproc)"; do
  start=$(date +%s.%N)
  (cd "$dir" && LANDEXPORT_THREADS=$threads "$build/bin/landexport" --erode FRACTAL.ASC "native$threads.r16")
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v t="$threads" 'BEGIN { printf "native-%s-thread-s %.3f  (read, erode, write)\n", t, e - s }'
done
cmp "$dir/native1.r16" "$dir/native$(nproc).r16"
LANDVIEW_WEB_DIR=$build/web node "$here/web_studio.mjs" "$dir/page.r16"
cmp "$dir/native1.r16" "$dir/page.r16" && echo "the page's eroded land.r16 is native's, byte for byte"
