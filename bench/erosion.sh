#!/usr/bin/env bash
# Erosion benchmark (make bench; not a test).
#
#   bench/erosion.sh BUILD-FOLDER
#
# For grids of 1024 and 2048 points a side, bin/erosion_steps times the erosion's steps on 1
# thread and on all cores: the whole step (pipes, water and sediment, weathering), the
# hydraulic part alone (a weathering rate of 0) and the weathering alone (no rain); and in
# the same run a parallel copy of the step's state arrays (heights, water, sediment and the
# four fluxes: 7 floats a point) and of the heights alone. Three rounds, the best of each
# kept, with the load average before each round (other work on the machine slows the
# copies and the steps alike). Each step time is given twice: the whole run's mean (with the
# set-up: allocation, first touch, the first rain) and the steady pace of the second half of
# the steps (steps run a few to a pass, reported together at a pass's end, hence step counts
# whose half is a multiple of 4). EROSION_BENCH_SIDES overrides the sides.
set -euo pipefail
source "$(dirname "$0")/timing.sh"

build=$(cd "${1:-build}" && pwd)
tool=$build/bin/erosion_steps
[ -x "$tool" ] || { echo "erosion_steps: $tool is missing" >&2; exit 1; }
cores=$(nproc)
field() { awk -v name="$1" '{ for (i = 1; i < NF; ++i) if ($i == name) print $(i + 1) }' <<<"$2"; }

echo "erosion steps, $cores cores; milliseconds per step"
for side in ${EROSION_BENCH_SIDES:-1024 2048}; do
  steps=$((side >= 2048 ? 16 : 32))
  declare -A step=() steady=() state=() heights=() rss=()
  for round in 1 2 3; do
    load=$(cut -d' ' -f1 /proc/loadavg)
    for process in both hydraulic thermal; do
      for threads in 1 "$cores"; do
        line=$("$tool" "$side" "$steps" "$threads" "$process")
        printf '  %s^2 %-9s %2s thread(s) #%s (load %s): %s\n' "$side" "$process" "$threads" "$round" "$load" "$line"
        key=$process,$threads
        step[$key]=$(best "${step[$key]:-}" "$(field step-ms "$line")")
        steady[$key]=$(best "${steady[$key]:-}" "$(field steady-step-ms "$line")")
        state[$threads]=$(best "${state[$threads]:-}" "$(field state-copy-ms "$line")")
        heights[$threads]=$(best "${heights[$threads]:-}" "$(field heights-copy-ms "$line")")
        rss[$threads]=$(field peak-rss-mib "$line")
      done
    done
  done
  for process in both hydraulic thermal; do
    one=${step[$process,1]} all=${step[$process,$cores]}
    echo "$side^2 $process step $one ms on 1 thread, $all ms on $cores (speed-up $(ratio "$one" "$all" 1));" \
      "/ state copy $(ratio "$all" "${state[$cores]}" 1), / heights copy $(ratio "$all" "${heights[$cores]}" 1)"
    one=${steady[$process,1]} all=${steady[$process,$cores]}
    echo "$side^2 $process steady step $one ms on 1 thread, $all ms on $cores (speed-up $(ratio "$one" "$all" 1));" \
      "/ state copy $(ratio "$all" "${state[$cores]}" 1), / heights copy $(ratio "$all" "${heights[$cores]}" 1)"
  done
  echo "$side^2 state copy ${state[$cores]} ms, heights copy ${heights[$cores]} ms on $cores; peak-rss-mib ${rss[$cores]}"
  unset step steady state heights rss
done
