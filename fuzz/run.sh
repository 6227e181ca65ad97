#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) into BUILD (default build-fuzz)
# and runs each for FUZZ_SECONDS (default 60). A target's corpus grows in BUILD/corpus/NAME,
# started from the seeds in fuzz/corpus/NAME; a failing input is kept as
# BUILD/artifacts/NAME/crash-* and the script stops with status 1.
#   fuzz/run.sh [BUILD] [TARGET...]     (targets: all of them when none is named)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-fuzz}"
shift || true
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds="${FUZZ_SECONDS:-60}"
jobs="${JOBS:-$(nproc)}"

cmake -S "$root/fuzz" -B "$build" >/dev/null
cmake --build "$build" -j "$jobs"

# NAME  max_len  a seed file of the tree (relative to the source root), or -
targets=(
  "map_include_parser 300000 landview/FRACTAL.INC"
  "landgen_options 512 -"
  "landgen_run 512 -"
)

failed=0
for entry in "${targets[@]}"; do
  read -r name max_len extra <<<"$entry"
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  if [ "$extra" != - ] && [ ! -e "$corpus/seed-$(basename "$extra")" ]; then
    cp "$root/$extra" "$corpus/seed-$(basename "$extra")"
  fi
  dict=()
  [ -f "$root/fuzz/dictionaries/$name.dict" ] && dict=(-dict="$root/fuzz/dictionaries/$name.dict")
  echo "fuzz: $name for ${seconds} s"
  log="$build/$name.log"
  if "$build/bin/fuzz_$name" "${dict[@]}" -max_len="$max_len" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$corpus" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^stat::average_exec_per_sec' "$log" |
      sed 's/^stat::/  /'
  else
    failed=1
    echo "fuzz: $name FAILED (input kept in $artifacts/); the end of $log:" >&2
    tail -n 40 "$log" >&2
  fi
done
exit "$failed"
