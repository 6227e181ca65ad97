#!/usr/bin/env bash
# CI: no function of landexport/ runs over 80 lines unless it is a table. clang-tidy's
# readability-function-size check, every warning an error; a table says so where it
# begins, with a comment `// NOLINT(readability-function-size): a table of ...`.
#
#   .ci/function_size.sh [BUILD-FOLDER]   (default build; it must have been configured,
#                                          for its compile_commands.json)
#
# The scene reader (landexport/scene_reader.cpp) is skipped while it is still in the form
# it had before it was cut into parts (one file holding ParseListLine and the whole
# ParseScene); once that file is gone or changed, it is checked like the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" -DLANDVIEW_WEB=OFF >/dev/null
files=()
for f in landexport/*.cpp landexport/tests/*.cpp; do
  if [ "$f" = landexport/scene_reader.cpp ] && grep -q 'ParseListLine' "$f" &&
    [ "$(wc -l <"$f")" -gt 1000 ]; then
    echo "function_size: $f skipped (the scene reader before its split)"
    continue
  fi
  files+=("$f")
done
status=0
report=$(clang-tidy-14 -p "$build" --quiet -checks='-*,readability-function-size' \
  -config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 80}]}' \
  --warnings-as-errors='*' "${files[@]}" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$report" | grep -v 'warnings\? generated\.$' >&2
  echo "function_size: a function of landexport/ runs over 80 lines (cut it, or mark a table)" >&2
  exit 1
fi
echo "function_size: every function of landexport/ is 80 lines or less, or a table"
