#!/usr/bin/env bash
# Pacing benchmark of the browser page (make bench; not a test).
#
#   bench/web_pacing.sh BUILD-FOLDER
#
# Serves BUILD-FOLDER/web from 127.0.0.1, opens it in headless Chromium, flies for 5 seconds
# and reports web-passes-per-second (70 expected) and web-pass-ms, the cost of one pass
# run unpaced (bench/web_pacing.mjs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
[ -f "$build/web/landview.html" ] || { echo "web_pacing: $build/web/landview.html is missing (make web)" >&2; exit 1; }
LANDVIEW_WEB_DIR=$build/web node "$here/web_pacing.mjs" 5
