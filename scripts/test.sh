#!/usr/bin/env bash
# Builds velmo and runs every test: the README's test command, and what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
(cd build && ctest --output-on-failure -j "$(nproc)")
# The Windows platform and text layers, cross-built and run under Wine (the whole Windows
# program: scripts/build-windows.sh --test).
bash scripts/build-windows.sh --platform-tests
