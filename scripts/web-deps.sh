#!/usr/bin/env bash
# Builds the game's libraries for WebAssembly from Debian's source packages with Debian's
# emscripten, into a cache outside the clone. Each library is keyed by its source version, the
# compiler's version and the recipe below, so a second run costs nothing.
#   scripts/web-deps.sh            prints the prefix (include/, lib/, lib/pkgconfig/) on stdout
# SORVEL_WEB_CACHE (default ~/.cache/sorvel-web) holds the sources, builds and prefixes.
# apt-get reads a private sources list and lists folder there: the machine's own apt
# configuration is neither read for deb-src nor changed. Runs at once (a test run here, a
# web.sh in another clone) take turns on a lock in the cache.
set -euo pipefail
RECIPE=1  # bump when a library's build flags change
CACHE=${SORVEL_WEB_CACHE:-$HOME/.cache/sorvel-web}
JOBS=${JOBS:-$(nproc)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}  # Debian's emcc needs node's acorn from here
log() { echo "web-deps: $*" >&2; }

need=()
command -v emcc >/dev/null || need+=(emscripten)
command -v dpkg-source >/dev/null || need+=(dpkg-dev)
[[ -e /usr/include/picojson.h ]] || need+=(picojson-dev)
[[ -d /usr/share/nodejs/acorn ]] || need+=(node-acorn)
if ((${#need[@]})); then
  log "installing ${need[*]}"
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" </dev/null >/dev/null
fi
emver=$(emcc --version | head -1 | grep -oE '[0-9]+\.[0-9]+\.[0-9]+' | head -1)
PREFIX=$CACHE/prefix-emcc$emver-r$RECIPE
SRC=$CACHE/src
BUILD=$CACHE/build-emcc$emver
STAMPS=$PREFIX/stamps
mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include" "$SRC" "$BUILD" "$STAMPS"
# One run at a time on the cache: another run would rewrite the private apt lists or a
# library's build folder under this one.
exec 9>"$CACHE/lock"
if ! flock -n 9; then
  log "waiting for another web-deps.sh on $CACHE"
  flock 9
fi

# A long step says what it is doing every 30 s.
ticker=""
busy() {  # busy WHAT: a line now and every 30 s until done
  local what=$1 t0=$SECONDS
  log "$what"
  (
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    while :; do
      sleep 30 & nap=$!
      wait "$nap"
      log "... $what: $((SECONDS - t0)) s so far"
    done
  ) >&2 9>&- &
  ticker=$!
}
done_() { [[ -n $ticker ]] && kill "$ticker" 2>/dev/null; ticker=""; }
trap done_ EXIT

# ---- a private apt for `apt-get source` -----------------------------------------------------
APT=$CACHE/apt
APTOPT=(-o Dir::Etc::SourceList="$APT/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$APT/lists" -o Dir::Cache="$APT/cache"
        -o Dir::State::status=/var/lib/dpkg/status -o APT::Sandbox::User=root)
apt_ready=0
private_apt() {
  ((apt_ready)) && return
  mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial"
  cat >"$APT/sources.list" <<'LIST'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
LIST
  if [[ -z $(find "$APT/lists" -name '*Sources*' -mtime -7 2>/dev/null | head -1) ]]; then
    busy "apt-get update (private sources list in $APT, about 20 s)"
    apt-get "${APTOPT[@]}" update -qq >&2
    done_
  fi
  apt_ready=1
}
# The source version apt would fetch for PKG (from the private lists).
srcver() {
  private_apt
  apt-get "${APTOPT[@]}" source --print-uris "$1" 2>/dev/null | awk '/\.dsc/ {print $2}' | head -1 |
    sed -E 's/^[^_]+_(.*)\.dsc$/\1/'
}
# fetch PKG -> the unpacked source folder (cached by package and version)
fetch() {
  local pkg=$1 ver dir
  ver=$(cat "$SRC/$pkg.version" 2>/dev/null || true)
  if [[ -z $ver || ! -d $SRC/$pkg-$ver ]]; then
    ver=$(srcver "$pkg")
    [[ -n $ver ]] || { log "no source package $pkg"; exit 1; }
    if [[ ! -d $SRC/$pkg-$ver ]]; then
      log "fetching $pkg $ver (a few seconds)"
      local tmp=$SRC/tmp-$pkg; rm -rf "$tmp"; mkdir -p "$tmp"
      (cd "$tmp" && apt-get "${APTOPT[@]}" source --download-only -qq "$pkg" >log 2>&1) ||
        { tail -5 "$tmp/log" >&2; exit 1; }
      (cd "$tmp" && dpkg-source --no-check -x ./*.dsc unpacked >>log 2>&1) ||
        { tail -5 "$tmp/log" >&2; exit 1; }
      mv "$tmp/unpacked" "$SRC/$pkg-$ver"; rm -rf "$tmp"
    fi
    echo "$ver" >"$SRC/$pkg.version"
  fi
  echo "$SRC/$pkg-$ver"
}
stamp() { echo "$STAMPS/$1-$(cat "$SRC/$1.version")"; }

# About how long each library's build took on 8 cores (SDL2's configure is most of its time).
declare -A ABOUT=([libsdl2]="about 3 minutes" [freetype]="about 20 s" [libpng1.6]="about 15 s"
                  [libsdl2-ttf]="about 15 s" [libsdl2-image]="about 15 s"
                  [libsdl2-mixer]="about 30 s" [box2d]="about 20 s")
cmake_lib() {  # cmake_lib PKG [cmake args]
  local pkg=$1 src; shift
  src=$(fetch "$pkg")
  [[ -e $(stamp "$pkg") ]] && return
  local b=$BUILD/$pkg t0=$SECONDS
  busy "building $pkg (${ABOUT[$pkg]:-under a minute})"
  rm -rf "$b"; mkdir -p "$b"
  emcmake cmake -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$b/cmake.log" 2>&1 || { tail -30 "$b/cmake.log" >&2; exit 1; }
  ninja -C "$b" -j"$JOBS" >"$b/ninja.log" 2>&1 || { grep -m5 -A5 error "$b/ninja.log" >&2; exit 1; }
  ninja -C "$b" install >"$b/install.log" 2>&1
  done_
  touch "$(stamp "$pkg")"; log "$pkg built in $((SECONDS - t0)) s"
}

pc() {  # pc NAME VERSION "LIBS" "REQUIRES": the .pc files static installs leave out
  local f=$PREFIX/lib/pkgconfig/$1.pc
  [[ -e $f ]] && return
  cat >"$f" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: $1
Description: $1 (wasm32-emscripten, static)
Version: $2
Requires: $4
Libs: -L\${libdir} $3
Cflags: -I\${includedir} -I\${includedir}/SDL2
PC
}

# zlib: its CMakeLists wants win32/*.rc, which Debian's tarball drops; ./configure works.
ZLIB=$(fetch zlib)
if [[ ! -e $(stamp zlib) ]]; then
  t0=$SECONDS; rm -rf "$BUILD/zlib"; cp -r "$ZLIB" "$BUILD/zlib"
  (cd "$BUILD/zlib" && emconfigure ./configure --static --prefix="$PREFIX" >conf.log 2>&1 &&
    emmake make -j"$JOBS" libz.a >make.log 2>&1 && emmake make install >install.log 2>&1) ||
    { log "zlib failed (see $BUILD/zlib)"; exit 1; }
  touch "$(stamp zlib)"; log "zlib built in $((SECONDS - t0)) s"
fi

# SDL2 without threads (the web build has none).
cmake_lib libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
# freetype on our zlib (its private copy clashes with libz.a at link time).
cmake_lib freetype -DFT_REQUIRE_ZLIB=TRUE -DZLIB_LIBRARY="$PREFIX/lib/libz.a" \
  -DZLIB_INCLUDE_DIR="$PREFIX/include" -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
  -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
cmake_lib libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -Dld-version-script=OFF \
  -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include"
cmake_lib libsdl2-ttf -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
# SDL2_image on its stb backend: PNG and JPEG without libjpeg.
cmake_lib libsdl2-image -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON \
  -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
  -DSDL2IMAGE_WEBP=OFF
# SDL2_mixer with its bundled dr_mp3 (MP3 music and effects).
cmake_lib libsdl2-mixer -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC_LIBFLAC=OFF -DSDL2MIXER_FLAC_DRFLAC=ON -DSDL2MIXER_MOD=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
  -DSDL2MIXER_VORBIS=STB
cmake_lib box2d -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF

# libplist: autotools upstream; its C and C++ sources compiled directly with a small config.h.
PL=$(fetch libplist)
if [[ ! -e $(stamp libplist) ]]; then
  t0=$SECONDS; b=$BUILD/libplist; rm -rf "$b"; mkdir -p "$b"
  plver=$(sed -E 's/-[^-]*$//; s/^[0-9]+://' "$SRC/libplist.version")
  cat >"$b/config.h" <<CFG
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_ASPRINTF 1
#define HAVE_STRCASECMP 1
#define HAVE_STRDUP 1
#define HAVE_STRERROR 1
#define HAVE_STRNDUP 1
#define HAVE_STPCPY 1
#define HAVE_VASPRINTF 1
#define HAVE_GMTIME_R 1
#define HAVE_LOCALTIME_R 1
#define HAVE_TIMEGM 1
#define HAVE_STRPTIME 1
#define HAVE_MEMMEM 1
#define HAVE_TM_TM_GMTOFF 1
#define HAVE_TM_TM_ZONE 1
#define __LITTLE_ENDIAN__ 1
#define PACKAGE_VERSION "$plver"
CFG
  inc=(-DHAVE_CONFIG_H -I"$b" -I"$PL/include" -I"$PL/src" -I"$PL/libcnary/include")
  for f in "$PL"/src/{base64,bytearray,hashtable,ptrarray,time64,xplist,bplist,plist}.c \
           "$PL"/libcnary/{node,node_list}.c; do
    emcc -O2 "${inc[@]}" -c "$f" -o "$b/$(basename "$f" .c).o"
  done
  for f in "$PL"/src/*.cpp; do em++ -O2 -std=c++17 "${inc[@]}" -c "$f" -o "$b/$(basename "$f" .cpp).opp"; done
  rm -f "$PREFIX/lib/libplist-2.0.a" "$PREFIX/lib/libplist++-2.0.a"
  emar rcs "$PREFIX/lib/libplist-2.0.a" "$b"/*.o
  emar rcs "$PREFIX/lib/libplist++-2.0.a" "$b"/*.opp
  mkdir -p "$PREFIX/include/plist"; cp "$PL"/include/plist/*.h "$PREFIX/include/plist/"
  touch "$(stamp libplist)"; log "libplist built in $((SECONDS - t0)) s"
fi
cp -u /usr/include/picojson.h "$PREFIX/include/"

pc SDL2_ttf 2 "-lSDL2_ttf -lfreetype -lz" "sdl2"
pc SDL2_image 2 "-lSDL2_image" "sdl2"
pc SDL2_mixer 2 "-lSDL2_mixer" "sdl2"
pc libplist-2.0 2 "-lplist-2.0" ""
pc libplist++-2.0 2 "-lplist++-2.0" "libplist-2.0"
pc box2d 2 "-lbox2d" ""
pc picojson 1 "" ""
echo "$PREFIX"
