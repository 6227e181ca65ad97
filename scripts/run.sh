#!/usr/bin/env bash
# make run: a fresh landscape, then a flight over it. Writes build/FRACTAL.INC with
# landgen -t1 (seeded from the clock) and starts landview with that map in a window; without
# a display it records a 10-second flight over it into build/flight.gif. Nothing is rebuilt:
# build/ keeps the map it is built with, so the README's commands keep giving its pictures.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)

echo "== a fresh landscape: landgen -t1 in $build"
(cd "$build" && env -u LANDGEN_SEED ./bin/landgen -t1)
map="$build/FRACTAL.INC"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$build/bin/landview" ]; then
  echo "== landview $map: arrows fly, keypad 5 stops turning, Space moves the water, F12 saves a"
  echo "   screenshot, F11 or Alt+Enter switch fullscreen, Escape ends"
  status=0
  "$build/bin/landview" "$map" || status=$?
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

echo "== no display: recording a 10-second flight with landview-capture"
"$build/bin/landview-capture" --keys "$flight" --map "$map" --gif "$build/flight.gif"
echo "The flight is $build/flight.gif (320 x 200, 500 frames of the 700 passes, at the real speed)."
