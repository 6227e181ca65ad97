#!/usr/bin/env bash
# Builds the libraries landexport links (zlib, libpng, meshoptimizer, tinygltf, Imath and
# OpenEXR) to WebAssembly from the very Debian source packages the native build links, so
# the page's files have the command line's bytes. Debian's emscripten has a frozen cache
# and cannot build its own ports (whose zlib is another version anyway).
#
#   scripts/web-libraries.sh OUT_DIR
#
# The sources come from `apt-get source` (the deb-src line is added by
# scripts/install-deps.sh web) into OUT_DIR/sources; the libraries land in OUT_DIR/lib and
# their headers (with nlohmann-json's, a header library, beside them) in OUT_DIR/include
# (Imath's and OpenEXR's in OUT_DIR/include/Imath and OUT_DIR/include/OpenEXR).
# A second run with the same versions does nothing. The version fetched is the installed
# native package's source version; when the archive no longer carries that revision
# (security updates replace it), the newest revision of the same upstream version is taken
# and named. Status 1 when a source cannot be fetched or built.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: scripts/web-libraries.sh OUT_DIR" >&2; exit 2; }
out=$(mkdir -p "$1" && cd "$1" && pwd)
export NODE_PATH=/usr/share/nodejs  # where Debian's emcc finds its JavaScript modules

# Each line: the source package, the native development package built from it.
packages="zlib zlib1g-dev
libpng1.6 libpng-dev
meshoptimizer libmeshoptimizer-dev
tinygltf libtinygltf-dev
imath libimath-dev
openexr libopenexr-dev"

# The revisions to try for a source package: the installed native package's own source
# version first, then the archive's other revisions of the same upstream version, newest
# first (an epoch and a Debian revision are all that may differ).
candidate_versions() {
  local source=$1 binary=$2 installed upstream listed
  installed=$(dpkg-query -W -f='${source:Version}' "$binary")
  upstream=${installed#*:}
  upstream=${upstream%-*}
  listed=$(apt-cache showsrc "$source" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -V -r)
  echo "$installed"
  for v in $listed; do
    u=${v#*:}
    [ "$v" != "$installed" ] && [ "${u%-*}" = "$upstream" ] && echo "$v"
  done
  return 0
}

# The native versions decide; the build is done again when one of them changes.
wanted=""
while read -r source binary; do
  wanted+="$source=$(dpkg-query -W -f='${source:Version}' "$binary")"$'\n'
done <<<"$packages"
if [ -f "$out/wanted" ] && [ "$(cat "$out/wanted")" = "$(printf '%s' "$wanted")" ] && [ -f "$out/lib/libOpenEXR.a" ]; then
  exit 0
fi

rm -rf "$out/sources" "$out/lib" "$out/include" "$out/objects" "$out/wanted" "$out/versions"
mkdir -p "$out/sources" "$out/lib" "$out/include" "$out/objects"
versions=""
while read -r source binary; do
  fetched=""
  for v in $(candidate_versions "$source" "$binary"); do
    if (cd "$out/sources" && apt-get source -qq --only-source "$source=$v" >"$out/sources/$source.log" 2>&1) &&
       [ -n "$(find "$out/sources" -maxdepth 1 -type d -name "$source-*")" ]; then
      fetched=$v
      break
    fi
  done
  if [ -z "$fetched" ]; then
    echo "web-libraries: apt-get source $source failed (is the deb-src line there? scripts/install-deps.sh web" \
         "adds it):" >&2
    grep -v -e unsandboxed -e '^dpkg-source: info' "$out/sources/$source.log" >&2 || true
    exit 1
  fi
  native=$(dpkg-query -W -f='${source:Version}' "$binary")
  [ "$fetched" = "$native" ] ||
    echo "web-libraries: $source $native (the native $binary) is no longer in the archive; built $fetched" >&2
  versions+="$source=$fetched"$'\n'
done <<<"$packages"
src() { find "$out/sources" -maxdepth 1 -type d -name "$1-*" | head -n 1; }

# The same code generation rules as the project's own: no contraction into fused
# multiply-add, no fast maths.
cflags=(-O2 -ffp-contract=off -w)
compile() {  # LIBRARY COMPILER FLAGS... -- SOURCES...
  local lib=$1 cc=$2; shift 2
  local flags=() objects=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  mkdir -p "$out/objects/$lib"
  for f in "$@"; do
    local o="$out/objects/$lib/$(basename "$f").o"
    "$cc" "${cflags[@]}" "${flags[@]}" -c "$f" -o "$o" &
    objects+=("$o")
  done
  wait
  emar rcs "$out/lib/lib$lib.a" "${objects[@]}"
}

zlib=$(src zlib)
compile z emcc -- "$zlib"/{adler32,compress,crc32,deflate,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
cp "$zlib"/zlib.h "$zlib"/zconf.h "$out/include/"

png=$(src libpng1.6)
# The configuration of the native build: the upstream defaults with zlib's version in.
vernum=$(sed -n 's/^#define ZLIB_VERNUM \(0x[0-9a-f]*\).*/\1/p' "$zlib/zlib.h")
sed "s/^#define PNG_ZLIB_VERNUM 0 .*/#define PNG_ZLIB_VERNUM $vernum/" "$png/scripts/pnglibconf.h.prebuilt" \
  >"$out/include/pnglibconf.h"
cp "$png"/png.h "$png"/pngconf.h "$out/include/"
compile png emcc -I"$out/include" -- \
  "$png"/{png,pngerror,pngget,pngmem,pngpread,pngread,pngrio,pngrtran,pngrutil,pngset,pngtrans,pngwio,pngwrite,pngwtran,pngwutil}.c

meshopt=$(src meshoptimizer)
compile meshoptimizer em++ -std=c++11 -- "$meshopt"/src/*.cpp
cp "$meshopt/src/meshoptimizer.h" "$out/include/"

# tinygltf without its image loading and writing (landexport embeds no pictures), and
# nlohmann-json from the native headers.
gltf=$(src tinygltf)
ln -sfn /usr/include/nlohmann "$out/include/nlohmann"
cp "$gltf/tiny_gltf.h" "$out/include/"
compile tinygltf em++ -std=c++14 -I"$out/include" -DTINYGLTF_NO_STB_IMAGE -DTINYGLTF_NO_STB_IMAGE_WRITE -- \
  "$gltf/tiny_gltf.cpp"

# Imath and OpenEXR with their own CMake lists (they generate their configuration headers),
# through emscripten's wrapper, on the zlib above; no threads (the page's landexport runs on
# the calling thread; the bytes are the same on any count), exceptions caught (OpenEXR says
# what is wrong by throwing), no tools, tests or examples. Each library is installed into
# OUT_DIR and named without its version (libImath.a, libIex.a, libIlmThread.a,
# libOpenEXR.a); four jobs each.
build_with_cmake() {  # SOURCE_DIR NAME CMAKE_OPTIONS...
  local dir=$1 name=$2; shift 2
  if ! { emcmake cmake -S "$dir" -B "$out/objects/$name" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
           -DBUILD_TESTING=OFF -DFETCHCONTENT_FULLY_DISCONNECTED=ON -DCMAKE_INSTALL_PREFIX="$out" \
           -DCMAKE_C_FLAGS="${cflags[*]}" -DCMAKE_CXX_FLAGS="${cflags[*]} -fexceptions" "$@" &&
         cmake --build "$out/objects/$name" --parallel 4 &&
         cmake --install "$out/objects/$name"; } >"$out/objects/$name.log" 2>&1; then
    echo "web-libraries: building $name failed:" >&2
    tail -n 30 "$out/objects/$name.log" >&2
    exit 1
  fi
}
build_with_cmake "$(src imath)" imath -DPYTHON=OFF
# OpenEXR fetches Imath and zlib from the network when it does not find them: the ones
# built here are named, and the configuration must say it took them.
build_with_cmake "$(src openexr)" openexr -DOPENEXR_ENABLE_THREADING=OFF -DOPENEXR_BUILD_TOOLS=OFF \
  -DOPENEXR_INSTALL_EXAMPLES=OFF -DOPENEXR_INSTALL_PKG_CONFIG=OFF -DImath_DIR="$out/lib/cmake/Imath" \
  -DZLIB_LIBRARY="$out/lib/libz.a" -DZLIB_INCLUDE_DIR="$out/include"
grep -q "Using Imath from $out/lib/cmake/Imath" "$out/objects/openexr.log" ||
  { echo "web-libraries: OpenEXR did not take the Imath built here" >&2; exit 1; }
for lib in Imath Iex IlmThread OpenEXR; do
  mv "$out/lib/lib$lib-"[0-9]*_[0-9]*.a "$out/lib/lib$lib.a"
done
# What the install leaves besides: the C core and the utility library (the C++ library
# calls neither) and the packages' descriptions, which would name the versioned files.
rm -rf "$out/lib/libOpenEXRCore-"*.a "$out/lib/libOpenEXRUtil-"*.a "$out/lib/cmake" "$out/lib/pkgconfig"

printf '%s' "$versions" >"$out/versions"
printf '%s' "$wanted" >"$out/wanted"
echo "web-libraries: built $(echo "$versions" | tr '\n' ' ')in $out"
