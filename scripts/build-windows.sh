#!/usr/bin/env bash
# Cross-builds velmo for 64-bit Windows with Debian's mingw-w64, from Debian's own source
# packages, and tests it under Wine.
#
#   build-windows.sh                   build velmo.exe and write dist/velmo-windows-x64.zip
#   build-windows.sh --test            the same, run the unit tests under Wine, then velmo.exe from
#                                      the zip end to end (tests/windows/e2e_wine.py)
#   build-windows.sh --platform-tests  only the platform and text layers and their tests (plus the
#                                      Windows behaviours of tests/windows), run under Wine; this
#                                      needs no PDF library and is what scripts/test.sh runs
#
# Each dependency is built once into build-windows/deps/ and reused while it is there (delete
# its stamp in build-windows/deps/.built/ to build it again). VELMO_JOBS sets the parallel jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=full
case "${1:-}" in
  "") ;;
  --test) mode=test ;;
  --platform-tests) mode=platform ;;
  *) echo "usage: build-windows.sh [--test | --platform-tests]" >&2; exit 2 ;;
esac

bw=$root/build-windows
deps=$bw/deps
srcs=$bw/src
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${VELMO_JOBS:-$(nproc)}
mkdir -p "$deps/.built" "$srcs"
# pkg-config sees only the Windows libraries built here, never the machine's own.
export PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig:$deps/share/pkgconfig" PKG_CONFIG_PATH=""

log() { printf 'build-windows: %s\n' "$*"; }

# The unpacked source folder of a Debian source package, fetched on first use.
debian_source() {
  bash "$root/scripts/debian-source.sh" "$srcs" "$1" >&2
  local dir
  dir=$(compgen -G "$srcs/$1-[0-9]*/" | sort | tail -n 1)
  echo "${dir%/}"
}

# Configures, builds and installs a CMake project into deps/ once.
cmake_dep() {
  local name=$1 source=$2
  shift 2
  [ -e "$deps/.built/$name" ] && return 0
  log "building $name (log: build-windows/deps-build/$name.log)"
  local logfile=$bw/deps-build/$name.log
  mkdir -p "$bw/deps-build"
  if ! { cmake -S "$source" -B "$bw/deps-build/$name" -G Ninja -Wno-dev \
           -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_FIND_ROOT_PATH="$deps" -DCMAKE_PREFIX_PATH="$deps" \
           -DBUILD_SHARED_LIBS=OFF "$@" &&
         cmake --build "$bw/deps-build/$name" -j "$jobs" &&
         cmake --install "$bw/deps-build/$name"; } >"$logfile" 2>&1; then
    tail -n 30 "$logfile" >&2
    echo "build-windows: building $name failed" >&2
    exit 1
  fi
  touch "$deps/.built/$name"
}

build_icu() {
  local icu
  icu=$(debian_source icu)
  cmake_dep icu "$root/windows/icu" -DICU_SOURCE_DIR="$icu/source"
}

build_googletest() {
  # Debian's googletest package installs its sources here.
  [ -f /usr/src/googletest/CMakeLists.txt ] || { echo "missing /usr/src/googletest (package googletest)" >&2; exit 1; }
  cmake_dep googletest /usr/src/googletest -Dgtest_force_shared_crt=ON
}

# Starts Xvfb on a free display for Wine's windows (consoles of its own, the file dialog); it is
# ended with the script.
start_xvfb() {
  local n=${VELMO_XVFB_DISPLAY:-90}
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
}

xvfb_pid=""
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then "$wineserver" -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# Runs the tests of a build folder under Wine in the project's own Wine prefix.
wine_ctest() {
  local build=$1
  export WINEPREFIX=$bw/wine
  start_xvfb
  bash "$root/scripts/wine.sh" wineboot -i >/dev/null 2>&1 || true
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

velmo_build() {
  local build=$1
  shift
  cmake -S "$root/windows" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_FIND_ROOT_PATH="$deps" -DCMAKE_PREFIX_PATH="$deps" "$@"
  cmake --build "$build" -j "$jobs"
}

# nlohmann-json is header-only: Debian's own headers (package nlohmann-json3-dev) serve as they are.
link_json_headers() {
  [ -f /usr/include/nlohmann/json.hpp ] || { echo "missing /usr/include/nlohmann (package nlohmann-json3-dev)" >&2; exit 1; }
  mkdir -p "$deps/include"
  ln -sfn /usr/include/nlohmann "$deps/include/nlohmann"
}

# cpp-httplib serves the loopback servers of the tests: its header-only form from Debian's source
# (Debian's binary package splits it into a Linux library).
link_httplib_header() {
  mkdir -p "$deps/include"
  ln -sfn "$(debian_source cpp-httplib)/httplib.h" "$deps/include/httplib.h"
}

# MuPDF with jbig2dec and MuJS, each from its Debian source, on the libraries above (see
# windows/mupdf/CMakeLists.txt for what differs from Debian's Linux build).
build_mupdf() {
  cmake_dep mupdf "$root/windows/mupdf" -DMUPDF_SOURCE_DIR="$(debian_source mupdf)" \
    -DJBIG2DEC_SOURCE_DIR="$(debian_source jbig2dec)" -DMUJS_SOURCE_DIR="$(debian_source mujs)"
}

# The libraries MuPDF, qpdf and the HTTP client need, each from its Debian source package.
build_libraries() {
  cmake_dep zlib "$root/windows/zlib" -DZLIB_SOURCE_DIR="$(debian_source zlib)"
  # Without SIMD: Debian's nasm is not among the build tools.
  cmake_dep libjpeg-turbo "$(debian_source libjpeg-turbo)" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
  cmake_dep openjpeg2 "$(debian_source openjpeg2)" -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF
  cmake_dep freetype "$(debian_source freetype)" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON
  cmake_dep harfbuzz "$(debian_source harfbuzz)" -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=ON \
    -DHB_BUILD_UTILS=OFF -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DBUILD_TESTING=OFF
  # libcurl on Windows' own TLS (Schannel), so the system's certificate store is used.
  cmake_dep curl "$(debian_source curl)" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DBUILD_CURL_EXE=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_UNICODE=ON \
    -DBUILD_TESTING=OFF -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF
  # qpdf with its own (native) crypto. Its configure checks miss mingw's stdint.h, which its AES
  # code needs, hence the forced include.
  cmake_dep qpdf "$(debian_source qpdf)" -DREQUIRE_CRYPTO_NATIVE=ON -DUSE_IMPLICIT_CRYPTO=OFF \
    -DBUILD_STATIC_LIBS=ON -DBUILD_SHARED_LIBS=OFF -DBUILD_DOC=OFF -DINSTALL_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-include cstdint"
  build_mupdf
  # The HTML5 parser that reads the Bing translator's page.
  cmake_dep gumbo "$root/windows/gumbo" -DGUMBO_SOURCE_DIR="$(debian_source ruby-nokogiri)/gumbo-parser"
}

# The folder a user unzips and starts velmo.exe in: the program (the compiler's runtime is linked
# in, so it needs only Windows' own DLLs), the working files scripts/prepare-workdir.sh writes on
# Linux (velmo.txt, the corpus cache file, font.ttf), and what Linux takes from the system: the word
# list, the Hunspell files of the en_US dictionary and the fallback fonts.
zip=$root/dist/velmo-windows-x64.zip
package() {
  local build=$1 name=velmo-windows-x64
  local stage=$bw/package/$name
  local word_list=/usr/share/dict/american-english hunspell=/usr/share/hunspell
  local dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  local symbola=/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf
  for f in "$word_list" "$hunspell/en_US.dic" "$hunspell/en_US.aff" "$dejavu" "$symbola"; do
    [ -f "$f" ] || { echo "missing $f (see scripts/install-deps.sh)" >&2; exit 1; }
  done
  rm -rf "$bw/package"
  mkdir -p "$stage/dictionaries" "$root/dist"
  x86_64-w64-mingw32-strip -o "$stage/velmo.exe" "$build/velmo.exe"
  bash "$root/scripts/prepare-workdir.sh" "$stage"
  cp "$word_list" "$stage/"
  cp "$hunspell/en_US.dic" "$hunspell/en_US.aff" "$stage/dictionaries/"
  cp "$dejavu" "$stage/DejaVuSans.ttf"
  cp "$symbola" "$stage/Symbola.ttf"
  rm -f "$zip"
  (cd "$bw/package" && zip -q -r -X "$zip" "$name")
  log "wrote $zip ($(du -k "$zip" | cut -f1) KiB)"
}

build_icu
build_googletest
link_json_headers
if [ "$mode" = platform ]; then
  velmo_build "$bw/platform" -DVELMO_WINDOWS_FULL=OFF
  wine_ctest "$bw/platform"
  exit 0
fi

build_libraries
link_httplib_header
tests=OFF
[ "$mode" = test ] && tests=ON
velmo_build "$bw/full" -DVELMO_WINDOWS_FULL=ON -DVELMO_BUILD_TESTS=$tests
package "$bw/full"
if [ "$mode" = test ]; then
  wine_ctest "$bw/full"
  # A Wine session of its own: keys typed on the display did not reach a session that the tests'
  # consoles and dialogs had used.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  python3 "$root/tests/windows/e2e_wine.py" "$zip" "$root/../shared/fixtures/pdf/two-pages.pdf"
fi
