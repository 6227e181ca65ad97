#!/bin/sh
# The erosion probe natively and as WebAssembly under node: the same bytes, or a failure.
# Skipped (status 77) when emscripten or node is missing.
native=$1 wasm=$2 node=$3
if [ ! -f "$wasm" ] || [ -z "$node" ]; then
  echo "emscripten (em++) or node missing: the WebAssembly build is not tested (scripts/install-deps.sh installs them)"
  exit 77
fi
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
"$native" > "$dir/native" || { echo "native probe failed"; exit 1; }
"$node" "$wasm" > "$dir/wasm" || { echo "WebAssembly probe failed"; exit 1; }
[ -s "$dir/native" ] || { echo "the probe printed nothing"; exit 1; }
if ! cmp "$dir/native" "$dir/wasm"; then
  diff "$dir/native" "$dir/wasm" | head -20
  exit 1
fi
wc -l < "$dir/native" | sed 's/^/lines compared: /'
