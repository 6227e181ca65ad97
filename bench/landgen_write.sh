#!/usr/bin/env bash
# Write benchmark of landgen (make bench; not a test).
#
#   bench/landgen_write.sh BUILD-FOLDER
#
# With LANDGEN_SEED fixed, in BUILD-FOLDER/bench-write:
#   1. landgen -i12 (about 4 GB of scene text): wall time and peak memory;
#   2. dd bs=1M writing the same number of bytes into the same folder (1 and 2 five times
#      in turn, the best time of each kept);
#   3. the one-fprintf-per-line baseline (bin/printf_baseline) on the same landscape, its
#      file checked byte-identical with cmp;
#   4. landgen with LANDGEN_THREADS=1, checked byte-identical too;
#   5. landgen (all threads and one) and the baseline writing to /dev/null: the formatting
#      alone, without the disk.
# Then one summary line per figure: write-ratio-vs-dd, speedup-vs-printf, peak-rss-mib,
# threads, and speedup-vs-printf-to-dev-null. The multi-gigabyte files are deleted afterwards, also on failure.
# LANDGEN_BENCH_ITERATIONS overrides the 12 splits (e.g. 10 for a quick try).
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
bin=$build/bin
iterations=${LANDGEN_BENCH_ITERATIONS:-12}
seed=4242
work=$build/bench-write
mkdir -p "$work"
cleanup() { rm -f "$work/LANDGEN.ASC" "$work/BASE.ASC" "$work/ONE.ASC" "$work/dd.bin" "$work/time.txt"; }
trap cleanup EXIT
cleanup
cd "$work"

for tool in "$bin/landgen" "$bin/printf_baseline" /usr/bin/time; do
  [ -x "$tool" ] || { echo "landgen_write: $tool is missing" >&2; exit 1; }
done

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# run LABEL COMMAND...: runs it with its output dropped; sets wall (seconds) and rss (KiB).
run() {
  local label=$1
  shift
  local start end
  start=$(now)
  /usr/bin/time -v -o time.txt "$@" >/dev/null
  end=$(now)
  wall=$(seconds "$start" "$end")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  printf '%-28s %8s s   peak RSS %7s KiB\n' "$label" "$wall" "$rss"
}

cores=$(nproc)
echo "landgen -i$iterations, LANDGEN_SEED=$seed, $cores cores, folder $work"

export LANDGEN_SEED=$seed
# The disk's speed swings widely from one run to the next, with what the earlier runs left to
# write back: landgen and dd take turns five times (each file deleted before the next run,
# so neither starts behind the other's write-back) and the best time of each counts.
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
bytes=$(env -u LANDGEN_THREADS "$bin/landgen" -i"$iterations" -nLANDGEN.ASC >/dev/null && stat -c %s LANDGEN.ASC)
rm -f LANDGEN.ASC
time_landgen() {
  sync
  run "landgen ($cores threads) #$round" env -u LANDGEN_THREADS "$bin/landgen" -i"$iterations" -nLANDGEN.ASC
  landgen_wall=$(best "$landgen_wall" "$wall")
  landgen_rss=$(awk -v a="$landgen_rss" -v b="$rss" 'BEGIN { print (b > a) ? b : a }')
  [ "$(stat -c %s LANDGEN.ASC)" = "$bytes" ] || { echo "landgen_write: landgen's size changed" >&2; exit 1; }
  rm -f LANDGEN.ASC
}
time_dd() {
  sync
  run "dd bs=1M, same bytes #$round" dd if=/dev/zero of=dd.bin bs=1M count="$bytes" iflag=count_bytes status=none
  dd_wall=$(best "$dd_wall" "$wall")
  [ "$(stat -c %s dd.bin)" = "$bytes" ] || { echo "landgen_write: dd wrote a different size" >&2; exit 1; }
  rm -f dd.bin
}
landgen_wall=""
dd_wall=""
landgen_rss=0
for round in 1 2 3 4 5; do
  if [ $((round % 2)) = 0 ]; then time_dd; time_landgen; else time_landgen; time_dd; fi
done
echo "file size                    $bytes bytes"

# The file the other writers are compared with.
env -u LANDGEN_THREADS "$bin/landgen" -i"$iterations" -nLANDGEN.ASC >/dev/null
sync

run "printf baseline (1 thread)" "$bin/printf_baseline" -i"$iterations" -nBASE.ASC
printf_wall=$wall
cmp LANDGEN.ASC BASE.ASC || { echo "landgen_write: the baseline's file differs from landgen's" >&2; exit 1; }
echo "baseline file                identical (cmp)"
rm -f BASE.ASC
sync

run "landgen LANDGEN_THREADS=1" env LANDGEN_THREADS=1 "$bin/landgen" -i"$iterations" -nONE.ASC
one_wall=$wall
cmp LANDGEN.ASC ONE.ASC || { echo "landgen_write: the 1-thread file differs" >&2; exit 1; }
echo "1-thread file                identical (cmp)"
cleanup

# The same runs into /dev/null: what the formatting alone costs, whatever the disk.
run "landgen to /dev/null" env -u LANDGEN_THREADS "$bin/landgen" -i"$iterations" -n/dev/null
null_wall=$wall
run "landgen 1 thread /dev/null" env LANDGEN_THREADS=1 "$bin/landgen" -i"$iterations" -n/dev/null
null_one_wall=$wall
run "printf baseline /dev/null" "$bin/printf_baseline" -i"$iterations" -n/dev/null
null_printf_wall=$wall

matrix_mib=$(( (1 << iterations) * (1 << iterations) * 4 / 1048576 ))
echo "write-ratio-vs-dd $(ratio "$landgen_wall" "$dd_wall")"
echo "speedup-vs-printf $(ratio "$printf_wall" "$landgen_wall")"
echo "peak-rss-mib $(awk -v k="$landgen_rss" 'BEGIN { printf "%.0f", k / 1024 }') (matrix $matrix_mib MiB)"
echo "threads $cores (speed-up over LANDGEN_THREADS=1: $(ratio "$one_wall" "$landgen_wall") to the disk, $(ratio "$null_one_wall" "$null_wall") to /dev/null)"
echo "speedup-vs-printf-to-dev-null $(ratio "$null_printf_wall" "$null_wall")"
