#!/usr/bin/env bash
# make run: a fresh landscape, then a flight over it. Makes build/FRACTAL.INC with landgen -t1
# (seeded from the clock), rebuilds landview and landview-capture with that map, and starts
# landview in a window; without a display it records a 10-second flight into build/flight/.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)

echo "== a fresh landscape: landgen -t1 in $build"
(cd "$build" && env -u LANDGEN_SEED ./bin/landgen -t1)
map="$build/FRACTAL.INC"

echo "== landview with that map"
cmake -S "$source_dir" -B "$build" -DLANDVIEW_MAP="$map" >/dev/null
cmake --build "$build" -j "$(nproc)" --target landview landview-capture >/dev/null

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== landview: arrows fly, keypad 5 stops turning, Space moves the water, Escape ends"
  status=0
  "$build/bin/landview" || status=$?
  if [ "$status" -ne 1 ]; then exit "$status"; fi
  echo "== landview found no display to open a window on"
fi

# 700 passes, 10 seconds at 70 Hz: turn to face the land, then loop around the middle of the
# map, raising the water a little on two of the straights, and glide to a stop.
flight="27:left 1:kp5 30:up"
for leg in $(seq 0 17); do
  if [ "$leg" -eq 3 ] || [ "$leg" -eq 9 ]; then straight=up+space; else straight=up; fi
  flight="$flight 15:$straight 18:up+left 1:kp5"
done
flight="$flight 30:none"

out="$build/flight"
rm -rf "$out"
mkdir -p "$out"
echo "== no display: recording a 10-second flight with landview-capture"
"$build/bin/landview-capture" --keys "$flight" --out "$out"
frames=("$out"/frame-*.png)
echo "The flight is in $out/: ${#frames[@]} frames, $(basename "${frames[0]}") to $(basename "${frames[-1]}") (320 x 200, one per pass at 70 a second)."
