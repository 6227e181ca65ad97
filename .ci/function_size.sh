#!/usr/bin/env bash
# CI: no function of the product's C++ runs over 80 lines unless it is a table: every .cpp of
# the programs and the rooms below them (common/, pc/, maps/, terrain/, landgen/, landview/,
# landexport/, hosts/), those only the WebAssembly build compiles and the link-time
# alternatives included, and the tests of landexport/, of the scene reader and of the
# terrain's grid processes. Not the other tests, the fuzz targets, the benchmarks or
# test_support/. clang-tidy's readability-function-size check, every warning an error; a
# table says so where it begins, with a comment
# `// NOLINT(readability-function-size): a table of ...`.
#
# The compile commands are the build's (compile_commands.json), less GCC's own options that
# clang cannot read; a file the build does not compile gets one here: a file of the page's
# (it includes emscripten.h) as for WebAssembly against emscripten's sysroot, any other (a
# link-time alternative) as plain C++20 with every room's headers.
#
#   .ci/function_size.sh [BUILD-FOLDER]   (default build; it must have been configured,
#                                          for its compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
[ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" -DLANDVIEW_WEB=OFF >/dev/null
sysroot=/usr/share/emscripten/cache/sysroot
[ -f "$sysroot/include/emscripten.h" ] || { echo "function_size: $sysroot is missing (scripts/install-deps.sh installs emscripten)" >&2; exit 1; }
mapfile -t files < <(
  find common pc maps terrain landgen landview landexport hosts -name '*.cpp' -not -path '*/tests/*' \
    -not -path '*/fuzz/*' | sort
  printf '%s\n' landexport/tests/*.cpp maps/tests/scene_*.cpp maps/tests/plain_decimal_test.cpp \
    terrain/tests/rivers_test.cpp terrain/tests/hillslope_rows_test.cpp terrain/tests/grid_bands_test.cpp)
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT
python3 - "$build/compile_commands.json" "$commands/compile_commands.json" "$root" "$sysroot" "${files[@]}" <<'PY'
import json, os, shlex, sys
source, target, root, sysroot, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
gcc_only = ("-fno-tree-sink", "--param=")
entries = json.load(open(source))
for e in entries:
    words = shlex.split(e["command"]) if "command" in e else e["arguments"]
    e.pop("command", None)
    e["arguments"] = [w for w in words if not w.startswith(gcc_only)]
known = {os.path.realpath(os.path.join(e["directory"], e["file"])) for e in entries}
rooms = ["landgen", "common", "maps", "terrain", "landexport", "landview", "pc", "hosts/capture", "hosts/pacing",
         "hosts/web", "hosts/sdl"]
includes = ["-I" + os.path.join(root, r) for r in rooms]
for f in files:
    path = os.path.realpath(f)
    if path in known:
        continue
    page = "emscripten.h" in open(path).read()
    flags = ["-std=c++20", "-fexceptions", '-DLANDEXPORT_VERSION="0"']
    if page:
        flags += ["--target=wasm32-unknown-emscripten", "--sysroot=" + sysroot, "-D__EMSCRIPTEN__",
                  "-isystem", sysroot + "/include/c++/v1", "-isystem", sysroot + "/include"]
    entries.append({"directory": root, "file": path, "arguments": ["clang++"] + flags + includes + ["-c", path]})
json.dump(entries, open(target, "w"))
PY
status=0
report=$(clang-tidy-14 -p "$commands" --quiet -checks='-*,readability-function-size' \
  -config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 80}]}' \
  --warnings-as-errors='*' "${files[@]}" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$report" | grep -v 'warnings\? generated\.$' >&2
  echo "function_size: a function runs over 80 lines (cut it, or mark a table)" >&2
  exit 1
fi
echo "function_size: every function of the ${#files[@]} files is 80 lines or less, or a table"
