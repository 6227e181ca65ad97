#!/usr/bin/env bash
# The page's erosion on its workers beside the command line's (make bench; not a test).
#
#   bench/web_workers.sh BUILD-FOLDER [pipes]
#
# The default erosion (by rivers, 12 steps) of landgen -i9, -i10 and -i11 (LANDGEN_SEED=4242),
# side by side in one run: native landexport on one thread and on every core, and the page in
# headless Chromium on one worker and on its default count (one per core the browser gives,
# at most 8; bench/web_workers.mjs). Each run reads the landscape, erodes it and writes its
# .r16; every .r16 is compared with the one-thread run's, so the figures are for the same
# bytes. The limits: the page within 5 x the command line on every core at -i11, and within
# 2 x the command line on one thread at -i9.
# With pipes: the pipe model's default erosion (--erode-model pipes: 128 steps at -i9, 256 at
# -i10) of -i9 and -i10, the same way. The limits, at -i10: the page on its default count at
# least 2 x its pace on one worker, and within 6 x the command line on every core.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
[ -f "$build/web/landview.html" ] || { echo "web_workers: $build/web/landview.html is missing (make web)" >&2; exit 1; }
model=${2:-rivers}
case $model in
  rivers) sizes="9 10 11" erode=(--erode) page_options='{}' what="the default erosion (rivers, 12 steps)" ;;
  pipes) sizes="9 10" erode=(--erode --erode-model pipes) page_options='{"model":"pipes"}'
         what="the pipes' default erosion (--erode-model pipes)" ;;
  *) echo "web_workers: the erosion is rivers or pipes, not $model" >&2; exit 2 ;;
esac
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.2f", e - s }'; }
for i in $sizes; do
  (cd "$dir" && LANDGEN_SEED=4242 "$build/bin/landgen" -i$i -nL$i.ASC </dev/null >/dev/null)
  for threads in 1 "$(nproc)"; do
    start=$(date +%s.%N)
    (cd "$dir" && LANDEXPORT_THREADS=$threads "$build/bin/landexport" "${erode[@]}" L$i.ASC "native$i-$threads.r16")
    end=$(date +%s.%N)
    echo "$i native-$threads $(seconds "$start" "$end")" >> "$dir/times"
  done
  cmp "$dir/native$i-1.r16" "$dir/native$i-$(nproc).r16"
  rm "$dir/L$i.ASC"
done
# shellcheck disable=SC2086
LANDVIEW_WEB_DIR=$build/web EROSION=$page_options node "$here/web_workers.mjs" "$dir" $sizes >> "$dir/times"
for i in $sizes; do
  for page in "$dir"/page$i-*.r16; do cmp "$dir/native$i-1.r16" "$page"; done
done
echo "$what of landgen -iI, LANDGEN_SEED=4242: seconds to read, erode and write"
awk -v cores="$(nproc)" -v sizes="$sizes" -v model="$model" '
  { t[$1 " " $2] = $3; if ($2 ~ /^page-/ && $2 != "page-1") pages[$1] = $2 }
  END {
    printf "%-4s %10s %10s %10s %12s\n", "-i", "native-1", "native-" cores, "page-1", "page-default"
    count = split(sizes, each, " ")
    for (k = 1; k <= count; k++) {
      i = each[k]
      printf "%-4s %10s %10s %10s %12s (%s)\n", i, t[i " native-1"], t[i " native-" cores], t[i " page-1"], t[i " " pages[i]], pages[i]
    }
    if (model == "pipes") {
      printf "limit -i10: page-default %.2f s within page-1 / 2 = %.2f s: %s\n", t["10 " pages[10]],
             t["10 page-1"] / 2, t["10 " pages[10]] <= t["10 page-1"] / 2 ? "met" : "NOT MET"
      printf "limit -i10: page-default %.2f s within 6 x native-%s = %.2f s: %s\n", t["10 " pages[10]], cores,
             6 * t["10 native-" cores], t["10 " pages[10]] <= 6 * t["10 native-" cores] ? "met" : "NOT MET"
      exit
    }
    printf "limit -i11: page-default %.2f s within 5 x native-%s = %.2f s: %s\n", t["11 " pages[11]], cores,
           5 * t["11 native-" cores], t["11 " pages[11]] <= 5 * t["11 native-" cores] ? "met" : "NOT MET"
    printf "limit -i9: page-default %.2f s within 2 x native-1 = %.2f s: %s\n", t["9 " pages[9]],
           2 * t["9 native-1"], t["9 " pages[9]] <= 2 * t["9 native-1"] ? "met" : "NOT MET"
  }' "$dir/times"
echo "the same .r16 bytes from every run"
