#!/usr/bin/env bash
# Growth benchmark of the browser page (make bench; not a test).
#
#   bench/web_growth.sh BUILD-FOLDER
#
# The time to grow and show -i10 and -i11 in the page (its worker runs landgen on one
# thread; bench/web_growth.mjs) beside native landgen on one thread: its synthesis alone
# (bin/landgen_growth: fill, growth, measure, level) and, for -i10, its whole run writing
# FRACTAL.ASC to /dev/null. Then the fly-over's pass rate while -i11 landscapes grow.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
[ -f "$build/web/landview.html" ] || { echo "web_growth: $build/web/landview.html is missing (make web)" >&2; exit 1; }
echo "page growth against native landgen, LANDGEN_SEED=4242, one thread; seconds"
for i in 10 11; do
  line=$("$build/bin/landgen_growth" "$i" 4242 1)
  awk -v i="$i" '{ for (k = 1; k < NF; ++k) v[$k] = $(k + 1) }
    END { printf "native-grow-i%s-s %.3f  (fill %s growth %s measure %s level %s)\n", i, v["fill"] + v["growth"] + v["measure"] + v["level"], v["fill"], v["growth"], v["measure"], v["level"] }' <<<"$line"
done
start=$(date +%s.%N)
LANDGEN_SEED=4242 LANDGEN_THREADS=1 "$build/bin/landgen" -i10 -n/dev/null >/dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "native-landgen-i10-asc-s %.3f  (the whole run, FRACTAL.ASC to /dev/null)\n", e - s }'
LANDVIEW_WEB_DIR=$build/web node "$here/web_growth.mjs"
