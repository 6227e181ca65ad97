#!/usr/bin/env bash
# CPU benchmark of landgen's ordered writer (make bench; not a test).
#
#   bench/landgen_cpu.sh BUILD-FOLDER
#
# landgen -i13 (about 16 GB of scene text) into /dev/null, so the disk plays no part, with
# LANDGEN_SEED fixed: on all threads and with LANDGEN_THREADS=1, taking turns, three
# rounds, the best of each kept. For each: the elapsed time and the CPU time (user + system,
# summed over the threads). Then the load of the machine and the summary lines
#   speedup-vs-one-thread   elapsed on one thread / elapsed on all (the aim: 6 or more)
#   cpu-vs-one-thread       CPU on all threads / CPU on one (the aim: 1.3 or less)
# A machine busy with other work shows neither aim; the load is printed for that reason.
#
# Settings (environment):
#   LANDGEN_BENCH_CPU_SPLIT   the -i value (default 13)
#   LANDGEN_BENCH_ROUNDS      rounds (default 3)
#   LANDGEN_BENCH_COMPARE     another landgen binary (an older build) timed in the same
#                             rounds the same way, to show before and after in one run
set -euo pipefail
source "$(dirname "$0")/timing.sh"

build=$(cd "${1:-build}" && pwd)
split=${LANDGEN_BENCH_CPU_SPLIT:-13}
rounds=${LANDGEN_BENCH_ROUNDS:-3}
compare=${LANDGEN_BENCH_COMPARE:-}
times=$(mktemp)
trap 'rm -f "$times"' EXIT

# run NAME BINARY THREADS: one timed run; sets elapsed and cpu.
run() {
  local threads=()
  [ "$3" = all ] || threads=(LANDGEN_THREADS="$3")
  env LANDGEN_SEED=4242 "${threads[@]}" /usr/bin/time -f '%e %U %S' -o "$times" \
    "$2" -i"$split" -n/dev/null >/dev/null
  read -r elapsed user system <"$times"
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
}

declare -A best_elapsed best_cpu
names=(new)
[ -n "$compare" ] && names+=(old)
for ((round = 1; round <= rounds; ++round)); do
  for name in "${names[@]}"; do
    binary=$build/bin/landgen
    [ "$name" = old ] && binary=$compare
    for threads in all 1; do
      run "$name" "$binary" "$threads"
      key=$name-$threads
      best_elapsed[$key]=$(best "${best_elapsed[$key]:-}" "$elapsed")
      best_cpu[$key]=$(best "${best_cpu[$key]:-}" "$cpu")
      echo "round $round $name threads=$threads: $elapsed s elapsed, $cpu s CPU"
    done
  done
done
echo "load: $(uptime)"
for name in "${names[@]}"; do
  label=""
  [ -n "$compare" ] && label=" ($name)"
  echo "i$split elapsed$label: all threads ${best_elapsed[$name-all]} s, one thread ${best_elapsed[$name-1]} s"
  echo "i$split cpu$label: all threads ${best_cpu[$name-all]} s, one thread ${best_cpu[$name-1]} s"
  echo "speedup-vs-one-thread$label $(ratio "${best_elapsed[$name-1]}" "${best_elapsed[$name-all]}")"
  echo "cpu-vs-one-thread$label $(ratio "${best_cpu[$name-all]}" "${best_cpu[$name-1]}")"
done
