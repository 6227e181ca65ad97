#!/usr/bin/env bash
# CI: ESLint over the page's JavaScript, its tests, the benchmarks and the scripts, by the
# rules of eslint.config.mjs (the recommended set; no function of the page's own code over
# 80 lines, a worker's immediately invoked body included), every warning an error. ESLint
# is the one pinned in package-lock.json (scripts/install-deps.sh installs it).
#
#   .ci/eslint.sh
set -euo pipefail
cd "$(dirname "$0")/.."
eslint=node_modules/eslint/bin/eslint.js
if [ ! -f "$eslint" ]; then
  echo "eslint: $eslint is missing (scripts/install-deps.sh test installs it from package-lock.json)" >&2
  exit 1
fi
if ! node "$eslint" --max-warnings 0 .; then
  echo "eslint: the page's JavaScript breaks a rule of eslint.config.mjs" >&2
  exit 1
fi
echo "eslint: the page's JavaScript keeps every rule of eslint.config.mjs"
