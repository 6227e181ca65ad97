#!/usr/bin/env bash
# Growth benchmark of landgen's terrain synthesis (make bench; not a test).
#
#   bench/landgen_growth.sh BUILD-FOLDER
#
# For -i12, -i13 and -i14 with LANDGEN_SEED's 4242, bin/landgen_growth makes the matrix
# (CreateMatrix: allocation and fill), seeds it, grows it (Displace alone, timed by the
# monotonic clock around that one call), measures the heights and levels the sea, once with
# 1 thread (the serial recursion and one-thread passes) and once with all cores, in turns,
# three rounds each (best time of each kept). The two checksums of the grown matrix's bits
# must be equal. Beside each run: the host's steal time during it and the change of
# /sys/module/page_reporting/parameters/reported_kib (memory the host took back, which
# makes a first touch slower). Then per split one summary line: growth serial, growth
# parallel, the speed-up, fill, measure and level with 1 thread and with all, peak RSS.
# LANDGEN_BENCH_GROWTH_SPLITS overrides the list of splits (e.g. "10 11" for a quick try).
set -euo pipefail
source "$(dirname "$0")/timing.sh"

build=$(cd "${1:-build}" && pwd)
tool=$build/bin/landgen_growth
[ -x "$tool" ] || { echo "landgen_growth: $tool is missing" >&2; exit 1; }
cores=$(nproc)
seed=4242
reported=/sys/module/page_reporting/parameters/reported_kib

steal() { awk '/^cpu / { print $9 }' /proc/stat; }
reported_kib() { if [ -r "$reported" ]; then cat "$reported"; else echo 0; fi; }
field() { awk -v name="$1" '{ for (i = 1; i < NF; ++i) if ($i == name) print $(i + 1) }' <<<"$2"; }

echo "landgen growth, LANDGEN_SEED=$seed, $cores cores; seconds"
for splits in ${LANDGEN_BENCH_GROWTH_SPLITS:-12 13 14}; do
  declare -A growth=() fill=() measure=() level=() sum=() rss=() path=()
  for round in 1 2 3; do
    order="1 $cores"
    [ $((round % 2)) = 0 ] && order="$cores 1"
    for threads in $order; do
      steal_before=$(steal)
      reported_before=$(reported_kib)
      line=$("$tool" "$splits" "$seed" "$threads")
      steal_ticks=$(( $(steal) - steal_before ))
      reported_change=$(( $(reported_kib) - reported_before ))
      printf '  -i%-2s %2s thread(s) #%s: growth %s fill %s measure %s level %s (%s)  steal %s ticks, reported %+d KiB\n' \
        "$splits" "$threads" "$round" "$(field growth "$line")" "$(field fill "$line")" \
        "$(field measure "$line")" "$(field level "$line")" "$(field path "$line")" "$steal_ticks" "$reported_change"
      growth[$threads]=$(best "${growth[$threads]:-}" "$(field growth "$line")")
      fill[$threads]=$(best "${fill[$threads]:-}" "$(field fill "$line")")
      measure[$threads]=$(best "${measure[$threads]:-}" "$(field measure "$line")")
      level[$threads]=$(best "${level[$threads]:-}" "$(field level "$line")")
      rss[$threads]=$(field peak-rss-mib "$line")
      path[$threads]=$(field path "$line")
      checksum=$(field checksum "$line")
      if [ -n "${sum[any]:-}" ] && [ "${sum[any]}" != "$checksum" ]; then
        echo "landgen_growth: -i$splits grown with $threads thread(s) differs from the other growth" >&2
        exit 1
      fi
      sum[any]=$checksum
    done
  done
  echo "-i$splits growth serial ${growth[1]} parallel ${growth[$cores]} (${path[$cores]}) speed-up $(ratio "${growth[1]}" "${growth[$cores]}" 1)," \
    "fill ${fill[1]} / ${fill[$cores]}, measure ${measure[1]} / ${measure[$cores]}, level ${level[1]} / ${level[$cores]}," \
    "peak-rss-mib ${rss[1]} / ${rss[$cores]}, matrices identical (checksum ${sum[any]})"
  unset growth fill measure level sum rss path
done
