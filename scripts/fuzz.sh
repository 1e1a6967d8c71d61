#!/usr/bin/env bash
# scripts/fuzz.sh [MINUTES]: builds the fuzz targets (tests/fuzz/targets) with clang's libFuzzer,
# AddressSanitizer and UBSan in build-fuzz/, and runs every target for MINUTES (10 unless given),
# all at the same time, one process each. Each keeps its growing corpus in
# build-fuzz/corpus/<target>/ and its log in build-fuzz/logs/<target>.log; an input that makes
# it crash, leak, run out of memory or time is saved in build-fuzz/findings/<target>/ and it
# goes on fuzzing. A finding, minimised with
#   build-fuzz/tests/fuzz/fuzz_<target> -minimize_crash=1 -runs=10000 FILE
# and fixed, goes into tests/fuzz/regressions/<target>/, which the sanitizer build replays under
# ctest (fuzz_regressions_<target>).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-10}"
jobs="${JOBS:-4}"

bash scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVELMO_FUZZ=ON -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=OFF
targets=()
for f in tests/fuzz/targets/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
cmake --build build-fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"

fixtures="$(pwd)/../shared/fixtures"
mkdir -p build-fuzz/logs
pids=()
for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  findings="build-fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  for d in "tests/fuzz/seeds/$t" "tests/fuzz/regressions/$t"; do
    [ -d "$d" ] && cp -f "$d"/* "$corpus"/ 2>/dev/null || true
  done
  max_len=4096
  if [ "$t" = page_analysis ]; then
    # The fixture and hostile PDFs small enough to mutate quickly.
    find "$fixtures/pdf" "$fixtures/hostile" -name '*.pdf' -size -64k -exec cp -f {} "$corpus"/ \;
    max_len=65536
  fi
  if [ "$t" = config ]; then max_len=8192; fi
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/tests/fuzz/fuzz_$t" "$corpus" \
      -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
      -max_total_time=$((minutes * 60)) -max_len="$max_len" -timeout=30 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 \
      >"build-fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done

# Executions and findings of each target: the fork mode's last progress line.
for t in "${targets[@]}"; do
  echo "$t: $(grep -E '^#[0-9]+: cov' "build-fuzz/logs/$t.log" | tail -1)"
  echo "  findings: $(find "build-fuzz/findings/$t" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'oom-*' -o -name 'timeout-*' \) | wc -l)," \
       "slow inputs: $(find "build-fuzz/findings/$t" -type f -name 'slow-unit-*' | wc -l)"
done
exit "$status"
