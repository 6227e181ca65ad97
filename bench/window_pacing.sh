#!/usr/bin/env bash
# Pacing benchmark of the landview window (make bench; not a test).
#
#   bench/window_pacing.sh BUILD-FOLDER
#
# Starts landview with LANDVIEW_STATS=1 on a virtual X screen (Xvfb), holds Up and Left
# (flying in circles) for 5 seconds, ends it with Escape, and reports two summary lines:
#   window-passes-per-second R   the main loop's rate as landview counts it (70 +- 1 expected)
#   window-cpu-cores C           landview's user + system CPU time over its wall time
# Skipped, with a message, when Xvfb or xdotool is not installed.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
landview=$build/bin/landview
seconds=5

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "window_pacing: skipped, $tool is not installed (scripts/install-deps.sh adds it)"
    exit 0
  fi
done
for tool in "$landview" /usr/bin/time; do
  [ -x "$tool" ] || { echo "window_pacing: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
landview_pid=
cleanup() {
  [ -n "$landview_pid" ] && kill "$landview_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number, chosen by Xvfb itself; -noreset keeps it from resetting (and
# refusing connections) whenever its last client leaves.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "window_pacing: Xvfb did not start: $(cat "$work/xvfb.err")" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

LANDVIEW_STATS=1 /usr/bin/time -f '%U %S %e' -o "$work/time" "$landview" >/dev/null 2>"$work/err" &
landview_pid=$!
window=
for _ in $(seq 200); do
  window=$(xdotool search --name '^landview ' 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "window_pacing: no landview window: $(cat "$work/err")" >&2; exit 1; }

xdotool windowfocus --sync "$window" keydown Up keydown Left
sleep "$seconds"
xdotool keyup Up keyup Left key Escape
wait "$landview_pid"
landview_pid=

stats=$(grep -E '^landview: [0-9]+ passes in ' "$work/err" || true)
[ -n "$stats" ] || { echo "window_pacing: landview printed no stats: $(cat "$work/err")" >&2; exit 1; }
echo "$stats"
rate=$(sed -E 's/.*, ([0-9.]+) per second$/\1/' <<<"$stats")
read -r user system wall <"$work/time"
echo "window-passes-per-second $rate"
awk -v u="$user" -v s="$system" -v w="$wall" 'BEGIN { printf "window-cpu-cores %.3f\n", (u + s) / w }'
