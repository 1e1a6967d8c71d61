#!/usr/bin/env bash
# Builds velmo and starts it in the working folder run/ (made ready on first use: velmo.txt,
# the corpus cache file and font.ttf; files already there are kept).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target velmo
bash scripts/prepare-workdir.sh run
cd run
exec ../build/velmo
