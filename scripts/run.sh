#!/usr/bin/env bash
# make run: a fresh landscape in the build folder.
set -euo pipefail
build=${1:-build}
cd "$build"
./bin/landgen
