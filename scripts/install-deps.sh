#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those that are missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libgtest-dev libbenchmark-dev
  libsdl2-dev libx11-dev libpng-dev libgif-dev
  libtinygltf-dev libmeshoptimizer-dev nlohmann-json3-dev
  # float height maps (.exr): the writer, and an independent reader for its tests
  libopenexr-dev libtinyexr-dev
  xvfb xdotool x11-apps evilwm
  time assimp-utils admesh
  # the fuzz build: clang, and libFuzzer with its sanitizer runtimes (which clang only
  # recommends)
  clang libclang-rt-14-dev
  # the browser page: its compiler, and the browser its tests run in
  emscripten chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Test tooling from npm, the versions pinned in package.json and package-lock.json at the
# project root, installed into node_modules/ when it is missing or older than the lock file.
root=$(cd "$(dirname "$0")/.." && pwd)
if command -v npm >/dev/null 2>&1; then
  if [ ! -f "$root/node_modules/.package-lock.json" ] ||
     [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
    echo "Installing the npm test tools (package-lock.json)"
    (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
  fi
else
  echo "install-deps: npm is missing (it comes with Node.js); the tests that need npm tools are skipped" >&2
fi
