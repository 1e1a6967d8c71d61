#!/usr/bin/env bash
# Installs every Debian package velmo needs to build, run and test. Safe to run again:
# packages already present are left alone, and apt-get runs only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  libmupdf-dev libfreetype-dev libharfbuzz-dev libjbig2dec0-dev libjpeg-dev libopenjp2-7-dev
  libgumbo-dev libmujs-dev
  libqpdf-dev libenchant-2-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libicu-dev
  # data the program reads at run time
  wamerican hunspell-en-us fonts-droid-fallback
  # tests and tools
  libcpp-httplib-dev googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  qpdf mupdf-tools openssl python3-pdfminer ca-certificates
  # fuzzing (scripts/fuzz.sh): clang with libFuzzer and the sanitizer runtimes
  clang-14 libclang-rt-14-dev libfuzzer-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
