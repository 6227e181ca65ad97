#!/usr/bin/env bash
# Builds the libraries landexport links (zlib, libpng, meshoptimizer, tinygltf) to
# WebAssembly from the very Debian source packages the native build links, so the page's
# files have the command line's bytes. Debian's emscripten has a frozen cache and cannot
# build its own ports (whose zlib is another version anyway).
#
#   scripts/web-libraries.sh OUT_DIR
#
# The sources come from `apt-get source` (the deb-src line is added by
# scripts/install-deps.sh web) into OUT_DIR/sources; the libraries land in OUT_DIR/lib and
# their headers (with nlohmann-json's, a header library, beside them) in OUT_DIR/include.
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
tinygltf libtinygltf-dev"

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
if [ -f "$out/wanted" ] && [ "$(cat "$out/wanted")" = "$(printf '%s' "$wanted")" ] && [ -f "$out/lib/libtinygltf.a" ]; then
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

printf '%s' "$versions" >"$out/versions"
printf '%s' "$wanted" >"$out/wanted"
echo "web-libraries: built $(echo "$versions" | tr '\n' ' ')in $out"
