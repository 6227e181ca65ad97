#!/usr/bin/env bash
# Write benchmark of landgen (make bench; not a test).
#
#   bench/landgen_write.sh BUILD-FOLDER
#
# With LANDGEN_SEED fixed, in BUILD-FOLDER/bench-write, for landgen -i11 (about 1 GB of
# scene text) and -i12 (about 4 GB):
#   1. landgen and dd bs=1M writing the same number of bytes into the same folder, five
#      times each in turn (the order swapped every round), the best time of each kept.
#      Before every timed run a file of the same size is written with dd and deleted, so
#      that both start from the same memory state (see below). Beside each time: the
#      steal time of the run (CPU seconds the host gave to others, summed over the cores,
#      from /proc/stat), the memory the host took back from this machine meanwhile (the
#      change of /sys/module/page_reporting/parameters/reported_kib, when present) and the
#      peak resident memory;
# and once, at -i12:
#   2. the one-fprintf-per-line baseline (bin/printf_baseline) on the same landscape, its
#      file checked byte-identical with cmp;
#   3. landgen with LANDGEN_THREADS=1, checked byte-identical too;
#   4. landgen (all threads and one) and the baseline writing to /dev/null: the formatting
#      alone, without the disk.
# Then the load of the machine (uptime) and one summary line per figure:
# write-ratio-vs-dd-iN, speedup-vs-printf, peak-rss-mib, threads and
# speedup-vs-printf-to-dev-null. The big files are deleted afterwards, also on failure.
#
# Why the memory state is set before each run: on a virtual machine with free page
# reporting the host takes back free blocks of 2 MiB and more after some seconds idle,
# and touching such memory again costs several times more (dd of 4 GB: 0.8 s right after
# a file was deleted, 7 s after 20 s idle). Writing and deleting a file of the same size
# just before each timed run leaves that much memory freshly freed for either program.
#
# Settings (environment):
#   LANDGEN_BENCH_SPLITS    the -i values of step 1 (default "11 12")
#   LANDGEN_BENCH_ROUNDS    rounds of step 1 (default 5)
#   LANDGEN_BENCH_COMPARE   another landgen binary timed in the same rounds (its file is
#                           checked byte-identical), to compare two builds in one run
#   LANDGEN_BENCH_QUICK=1   step 1 only
set -euo pipefail
source "$(dirname "$0")/timing.sh"

build=$(cd "${1:-build}" && pwd)
bin=$build/bin
splits=${LANDGEN_BENCH_SPLITS:-11 12}
rounds=${LANDGEN_BENCH_ROUNDS:-5}
compare=${LANDGEN_BENCH_COMPARE:-}
seed=4242
work=$build/bench-write
mkdir -p "$work"
cleanup() {
  rm -f "$work/LANDGEN.ASC" "$work/OTHER.ASC" "$work/REF.ASC" "$work/BASE.ASC" \
    "$work/ONE.ASC" "$work/dd.bin" "$work/state.bin" "$work/time.txt"
}
trap cleanup EXIT
cleanup
cd "$work"

for tool in "$bin/landgen" "$bin/printf_baseline" /usr/bin/time ${compare:+"$compare"}; do
  [ -x "$tool" ] || { echo "landgen_write: $tool is missing" >&2; exit 1; }
done


reporting=/sys/module/page_reporting/parameters/reported_kib
# CPU seconds stolen by the host so far, all cores (the steal field of /proc/stat's cpu line).
steal_now() { awk -v hz="$(getconf CLK_TCK)" '$1 == "cpu" { printf "%.2f", $9 / hz }' /proc/stat; }
reported_now() { if [ -r "$reporting" ]; then cat "$reporting"; else echo -; fi; }

# run LABEL COMMAND...: runs it with its output dropped; sets wall (seconds) and rss (KiB)
# and prints them with the steal time and the memory taken back by the host meanwhile.
run() {
  local label=$1
  shift
  local start end steal0 steal1 rep0 rep1 taken
  steal0=$(steal_now)
  rep0=$(reported_now)
  start=$(now)
  /usr/bin/time -v -o time.txt "$@" >/dev/null
  end=$(now)
  steal1=$(steal_now)
  rep1=$(reported_now)
  wall=$(seconds "$start" "$end")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  taken=n/a
  [ "$rep0" = - ] || taken="$(awk -v a="$rep0" -v b="$rep1" 'BEGIN { printf "%+.0f", (b - a) / 1024 }') MiB"
  printf '%-30s %7s s   steal %6s s   host took %9s   peak RSS %7s KiB\n' \
    "$label" "$wall" "$(seconds "$steal0" "$steal1")" "$taken" "$rss"
}

# The same memory state before every timed run: write back what is dirty, then write a
# file of the run's size and delete it.
set_memory_state() {
  sync
  dd if=/dev/zero of=state.bin bs=1M count="$1" iflag=count_bytes status=none
  rm -f state.bin
}

cores=$(nproc)
export LANDGEN_SEED=$seed
echo "landgen_write: LANDGEN_SEED=$seed, $cores cores, folder $work"
echo "load before: $(uptime)"
summary=()
landgen_rss=0
declare -A landgen_best
for i in $splits; do
  bytes=$(env -u LANDGEN_THREADS "$bin/landgen" -i"$i" -nLANDGEN.ASC >/dev/null && stat -c %s LANDGEN.ASC)
  [ -z "$compare" ] || mv LANDGEN.ASC REF.ASC
  rm -f LANDGEN.ASC
  echo "-- landgen -i$i ($bytes bytes) against dd bs=1M, best of $rounds"
  landgen_wall=""
  other_wall=""
  dd_wall=""
  time_landgen() {
    set_memory_state "$bytes"
    run "landgen -i$i #$round" env -u LANDGEN_THREADS "$bin/landgen" -i"$i" -nLANDGEN.ASC
    landgen_wall=$(best "$landgen_wall" "$wall")
    landgen_rss=$(larger "$landgen_rss" "$rss")
    [ "$(stat -c %s LANDGEN.ASC)" = "$bytes" ] || { echo "landgen_write: landgen's size changed" >&2; exit 1; }
    rm -f LANDGEN.ASC
  }
  time_other() {
    set_memory_state "$bytes"
    run "compared landgen -i$i #$round" env -u LANDGEN_THREADS "$compare" -i"$i" -nOTHER.ASC
    other_wall=$(best "$other_wall" "$wall")
    cmp OTHER.ASC REF.ASC || { echo "landgen_write: the compared build's file differs" >&2; exit 1; }
    rm -f OTHER.ASC
  }
  time_dd() {
    set_memory_state "$bytes"
    run "dd bs=1M -i$i size #$round" dd if=/dev/zero of=dd.bin bs=1M count="$bytes" iflag=count_bytes status=none
    dd_wall=$(best "$dd_wall" "$wall")
    [ "$(stat -c %s dd.bin)" = "$bytes" ] || { echo "landgen_write: dd wrote a different size" >&2; exit 1; }
    rm -f dd.bin
  }
  for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 0 ]; then
      time_dd; [ -z "$compare" ] || time_other; time_landgen
    else
      time_landgen; [ -z "$compare" ] || time_other; time_dd
    fi
  done
  rm -f REF.ASC
  landgen_best[$i]=$landgen_wall
  echo "best: landgen $landgen_wall s, dd $dd_wall s${compare:+, compared build $other_wall s}"
  summary+=("write-ratio-vs-dd-i$i $(ratio "$landgen_wall" "$dd_wall") (landgen $landgen_wall s, dd $dd_wall s)")
  [ -z "$compare" ] || summary+=("compared-build-ratio-vs-dd-i$i $(ratio "$other_wall" "$dd_wall")")
done

if [ "${LANDGEN_BENCH_QUICK:-0}" != 1 ]; then
  i=12
  echo "-- landgen -i$i against the printf baseline and one thread"
  # The file the other writers are compared with (timed here when step 1 had no -i12).
  sync
  run "landgen -i$i" env -u LANDGEN_THREADS "$bin/landgen" -i"$i" -nLANDGEN.ASC
  landgen_wall=${landgen_best[$i]:-$wall}
  sync

  run "printf baseline (1 thread)" "$bin/printf_baseline" -i"$i" -nBASE.ASC
  printf_wall=$wall
  cmp LANDGEN.ASC BASE.ASC || { echo "landgen_write: the baseline's file differs from landgen's" >&2; exit 1; }
  echo "baseline file                  identical (cmp)"
  rm -f BASE.ASC
  sync

  run "landgen LANDGEN_THREADS=1" env LANDGEN_THREADS=1 "$bin/landgen" -i"$i" -nONE.ASC
  one_wall=$wall
  cmp LANDGEN.ASC ONE.ASC || { echo "landgen_write: the 1-thread file differs" >&2; exit 1; }
  echo "1-thread file                  identical (cmp)"
  cleanup

  # The same runs into /dev/null: what the formatting alone costs, whatever the disk.
  run "landgen to /dev/null" env -u LANDGEN_THREADS "$bin/landgen" -i"$i" -n/dev/null
  null_wall=$wall
  run "landgen 1 thread /dev/null" env LANDGEN_THREADS=1 "$bin/landgen" -i"$i" -n/dev/null
  null_one_wall=$wall
  run "printf baseline /dev/null" "$bin/printf_baseline" -i"$i" -n/dev/null
  null_printf_wall=$wall
  summary+=("speedup-vs-printf $(ratio "$printf_wall" "$landgen_wall") (-i12, printf baseline $printf_wall s)")
  summary+=("threads $cores (speed-up over LANDGEN_THREADS=1 at -i12: $(ratio "$one_wall" "$landgen_wall") to the disk, $(ratio "$null_one_wall" "$null_wall") to /dev/null)")
  summary+=("speedup-vs-printf-to-dev-null $(ratio "$null_printf_wall" "$null_wall")")
fi

last=${splits##* }
matrix_mib=$(( (1 << last) * (1 << last) * 4 / 1048576 ))
echo "load after: $(uptime)"
printf '%s\n' "${summary[@]}"
echo "peak-rss-mib $(mib "$landgen_rss") (at -i$last: matrix $matrix_mib MiB)"
