#!/usr/bin/env bash
# Read-back benchmark of landexport (make bench; not a test).
#
#   bench/landexport.sh BUILD-FOLDER
#
# With LANDGEN_SEED fixed, in BUILD-FOLDER/bench-export: landgen -i11 writing its scene
# (about 1 GB of text), then landexport reading that scene back and writing it as .glb, and
# again as .png; the three take turns five times (so a burst of other work on a shared
# machine falls on all of them alike) and the best wall time of each counts, with its peak
# memory (/usr/bin/time). The machine's load (uptime) is printed with each turn. The limit:
# each landexport run takes at most the time landgen took to write the scene, in this same
# run. The big files are deleted afterwards, also on failure. LANDEXPORT_BENCH_ITERATIONS
# overrides the 11 splits, LANDEXPORT_BENCH_TURNS the five turns.
set -euo pipefail
source "$(dirname "$0")/timing.sh"

build=$(cd "${1:-build}" && pwd)
bin=$build/bin
iterations=${LANDEXPORT_BENCH_ITERATIONS:-11}
turns=${LANDEXPORT_BENCH_TURNS:-5}
work=$build/bench-export
mkdir -p "$work"
cleanup() { rm -f "$work/FRACTAL.ASC" "$work/out.glb" "$work/out.png" "$work/out.png.json" "$work/time.txt"; }
trap cleanup EXIT
cleanup
cd "$work"

for tool in "$bin/landgen" "$bin/landexport" /usr/bin/time; do
  [ -x "$tool" ] || { echo "landexport bench: $tool is missing" >&2; exit 1; }
done


# run LABEL COMMAND...: sets wall (seconds) and rss (KiB); prints them with the CPU time
# (user and system, all threads).
run() {
  local label=$1
  shift
  local start end
  start=$(now)
  /usr/bin/time -v -o time.txt "$@" >/dev/null
  end=$(now)
  wall=$(seconds "$start" "$end")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)
  cpu=$(awk -F': ' '/User time|System time/ { t += $2 } END { printf "%.2f", t }' time.txt)
  printf '%-32s %8s s   CPU %6s s   peak RSS %7s KiB\n' "$label" "$wall" "$cpu" "$rss"
}

export LANDGEN_SEED=4242
echo "landgen -i$iterations against landexport, LANDGEN_SEED=$LANDGEN_SEED, $(nproc) cores, folder $work"
landgen_wall="" glb_wall="" png_wall=""
landgen_rss=0 glb_rss=0 png_rss=0
load() { uptime | sed 's/.*load average: /load /'; }
for round in $(seq "$turns"); do
  echo "turn $round, $(load)"
  rm -f FRACTAL.ASC
  sync
  run "landgen -i$iterations #$round" "$bin/landgen" -i"$iterations" -nFRACTAL.ASC
  landgen_wall=$(best "$landgen_wall" "$wall") landgen_rss=$(larger "$landgen_rss" "$rss")
  run "landexport to .glb #$round" "$bin/landexport" FRACTAL.ASC out.glb
  glb_wall=$(best "$glb_wall" "$wall") glb_rss=$(larger "$glb_rss" "$rss")
  run "landexport to .png #$round" "$bin/landexport" FRACTAL.ASC out.png
  png_wall=$(best "$png_wall" "$wall") png_rss=$(larger "$png_rss" "$rss")
  rm -f out.glb out.png out.png.json
done
scene_bytes=$(stat -c %s FRACTAL.ASC)
scene_mib=$(awk -v b="$scene_bytes" 'BEGIN { printf "%.0f", b / 1048576 }')
echo "scene                            $scene_bytes bytes"
echo "after the turns, $(load)"

# verdict LABEL WALL: the ratio to landgen's time and whether it is within the limit.
verdict() {
  awk -v name="$1" -v a="$2" -v b="$landgen_wall" \
    'BEGIN { r = a / b; printf "%s %.2f (limit 1.00: %s)\n", name, r, (r <= 1.0) ? "within" : "OVER" }'
}
echo "landgen-seconds $landgen_wall"
verdict "glb-vs-landgen" "$glb_wall"
verdict "png-vs-landgen" "$png_wall"
# landexport reads the scene into small buffers, part by part: the scene is not in its peak.
echo "peak-rss-mib landgen $(mib "$landgen_rss"), landexport .glb $(mib "$glb_rss"), .png $(mib "$png_rss") (scene $scene_mib MiB)"
