#!/usr/bin/env bash
# The browser page's 3D view (make bench; not a test).
#
#   bench/web_scene.sh BUILD-FOLDER
#
# Serves BUILD-FOLDER/web from 127.0.0.1 and opens it in headless Chromium (WebGL 2 through
# SwiftShader, on the CPU), the 3D view at 1280 x 720: for -i10 and -i11 (1024 and 2048
# points a side) the frames a second while the camera goes round, with the levels of detail
# and with every chunk at its finest level (the whole grid, side by side in one run), the
# fly-over's passes a second meanwhile, and the tab's peak memory (bench/web_scene.mjs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
[ -f "$build/web/landview.html" ] || { echo "web_scene: $build/web/landview.html is missing (make web)" >&2; exit 1; }
LANDVIEW_WEB_DIR=$build/web node "$here/web_scene.mjs"
