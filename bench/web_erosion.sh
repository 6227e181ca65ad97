#!/usr/bin/env bash
# Erosion benchmark of the page's landexport module (make bench; not a test).
#
#   bench/web_erosion.sh BUILD-FOLDER
#
# The same erosion of one landscape (landgen -i9, a 513 x 513 grid, LANDGEN_SEED=4242, the
# default steps) three ways, side by side: the WebAssembly module under node (one thread,
# as in the page's worker; bench/web_erosion.mjs), native landexport on one thread and on
# every core. Each run reads the .ASC, erodes and writes a .r16; the outputs are compared,
# so the figures are for the same bytes. Then the module's erosion watched as the page
# watches it, beside the same erosion alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
[ -f "$build/web/landexport.js" ] || { echo "web_erosion: $build/web/landexport.js is missing (make web)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
(cd "$dir" && LANDGEN_SEED=4242 "$build/bin/landgen" -i9 -nLAND.ASC </dev/null >/dev/null)
echo "erosion of landgen -i9 (513 x 513, default steps): the page's module against native landexport; seconds"
for threads in 1 "$(nproc)"; do
  start=$(date +%s.%N)
  (cd "$dir" && LANDEXPORT_THREADS=$threads "$build/bin/landexport" --erode LAND.ASC "native$threads.r16")
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v t="$threads" 'BEGIN { printf "native-%s-thread-s %.3f\n", t, e - s }'
done
cmp "$dir/native1.r16" "$dir/native$(nproc).r16"
node "$here/web_erosion.mjs" "$build/web/landexport.js" "$dir/LAND.ASC" "$dir/wasm.r16"
cmp "$dir/native1.r16" "$dir/wasm.r16" && echo "the same .r16 bytes from all three"
