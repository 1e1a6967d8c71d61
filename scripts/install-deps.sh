#!/usr/bin/env bash
# Installs every Debian package velmo needs to build, run and test. Safe to run again:
# packages already present are left alone, and apt-get runs only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  libmupdf-dev libfreetype-dev libharfbuzz-dev libjbig2dec0-dev libjpeg-dev libopenjp2-7-dev
  libgumbo-dev libmujs-dev libfontconfig-dev
  libqpdf-dev libgnutls28-dev libenchant-2-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libicu-dev
  # data the program reads at run time
  wamerican hunspell-en-us fonts-droid-fallback
  # fonts for the characters fonts-droid-fallback lacks (Latin, Greek, symbols), found through fontconfig
  fontconfig fonts-dejavu-core fonts-symbola
  # tests and tools
  libcpp-httplib-dev googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  qpdf mupdf-tools openssl python3-pdfminer ca-certificates
  # the Windows program: cross-compiler, Debian's sources (dpkg-source), tests under Wine, the zip
  g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev wine64 xvfb xdotool locales zip
  # fuzzing (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Wine behaves as a Chinese Windows (code page 936) under LANG=zh_CN.UTF-8, which needs the
# locale on the Linux side.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf-\?8'; then
  $sudo sed -i 's/^# *zh_CN.UTF-8 UTF-8/zh_CN.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
