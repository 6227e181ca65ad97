#!/usr/bin/env bash
# Installs the Debian packages (and the pinned npm tools) that one kind of work needs, and only
# those that are missing. Each make target names its set:
#   scripts/install-deps.sh [SET...]    (every set when none is named)
#   run       make run: compile landgen, landexport and the viewer, and run them
#   web       make web: the browser page (emscripten, and three.js with esbuild from npm)
#   test      make test: everything above, GoogleTest, the virtual X screen and the tools that
#             check the outputs (assimp, admesh, gltf-validator), Chromium for the page's tests
#   sanitize  make test-sanitize: the tests without the page
#   fuzz      make fuzz: clang and libFuzzer
#   bench     make bench: the programs, the page, the virtual X screen and Chromium
#   all       every set
set -euo pipefail

usage() {
  echo "usage: scripts/install-deps.sh [run|web|test|sanitize|fuzz|bench|all]..." >&2
  exit 2
}

run_packages=(
  cmake g++ make pkg-config
  libsdl2-dev libx11-dev libpng-dev libgif-dev
  libtinygltf-dev libmeshoptimizer-dev nlohmann-json3-dev
  # float height maps (.exr)
  libopenexr-dev
  # GeoTIFF height maps (.tif), and PROJ's database of coordinate systems (read with SQLite)
  libtiff-dev libsqlite3-dev proj-data
)
# The browser page's compiler (it runs on Node.js, which it brings), and dpkg-source, which
# unpacks the Debian sources of the libraries the page is built with
# (scripts/web-libraries.sh).
web_packages=(emscripten dpkg-dev)
# The tests' framework, the virtual X screen the window tests run on (with a window manager
# for fullscreen, xwd for the screen's picture and xdotool for keys and titles), the memory
# figures (GNU time) and the tools that read the exported meshes.
check_packages=(
  libgtest-dev
  # an independent reader of the .exr files, for their tests
  libtinyexr-dev
  xvfb xdotool x11-apps evilwm
  time assimp-utils admesh
  # GDAL: ogrinfo reads the river network's GeoJSON; gdalinfo and the Python bindings
  # (/usr/bin/python3) read the GeoTIFF maps, world files and headers
  gdal-bin python3-gdal
  # Godot 3's own glTF import, run headless on the virtual X screen
  godot3
  # CI's check of the functions' lengths (.ci/function_size.sh)
  clang-tidy-14
)
# clang, and libFuzzer with its sanitizer runtimes (which clang only recommends).
fuzz_packages=(cmake make g++ clang libclang-rt-14-dev)
browser_packages=(chromium)

[ $# -gt 0 ] || set -- all
packages=()
npm_tools=no
sources=no
for set in "$@"; do
  case "$set" in
    run) packages+=("${run_packages[@]}") ;;
    web) packages+=("${run_packages[@]}" "${web_packages[@]}"); sources=yes; npm_tools=yes ;;
    test|all)
      packages+=("${run_packages[@]}" "${web_packages[@]}" "${check_packages[@]}" "${browser_packages[@]}")
      npm_tools=yes
      sources=yes
      if [ "$set" = all ]; then packages+=("${fuzz_packages[@]}"); fi ;;
    sanitize) packages+=("${run_packages[@]}" "${check_packages[@]}"); npm_tools=yes ;;
    fuzz) packages+=("${fuzz_packages[@]}") ;;
    bench)
      packages+=("${run_packages[@]}" "${web_packages[@]}" time xvfb xdotool "${browser_packages[@]}")
      npm_tools=yes
      sources=yes ;;
    *) usage ;;
  esac
done
# The npm tools need npm: Debian's nodejs and npm, unless a Node.js with npm is already here
# (it is kept as it is).
if [ "$npm_tools" = yes ] && ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

# The page's libraries are built from the Debian source packages of the native ones
# (apt-get source), which needs a deb-src line: a sources file of its own beside the
# system's, for the same archive and suites.
source_list=/etc/apt/sources.list.d/orogena-deb-src.sources
add_sources=no
if [ "$sources" = yes ] && ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  add_sources=yes
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ] || [ "$add_sources" = yes ]; then
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps: need root or sudo to install: ${missing[*]}${missing[*]:+ and }the deb-src line" >&2
    exit 1
  fi
  if [ "$add_sources" = yes ]; then
    echo "Adding the Debian source packages' line: $source_list"
    printf '%s\n' \
      "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm bookworm-updates" \
      "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "" \
      "Types: deb-src" "URIs: http://deb.debian.org/debian-security" "Suites: bookworm-security" \
      "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
      "${as_root[@]}" tee "$source_list" >/dev/null
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

# The npm tools (the page's three.js and esbuild, the test tools), the versions pinned in
# package.json and package-lock.json at the project root (chosen to run on Debian 12's
# Node.js 18), installed into node_modules/ when it is missing or older than the lock file.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$npm_tools" = yes ]; then
  if [ ! -f "$root/node_modules/.package-lock.json" ] ||
     [ "$root/package-lock.json" -nt "$root/node_modules/.package-lock.json" ]; then
    echo "Installing the npm tools (package-lock.json)"
    (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
