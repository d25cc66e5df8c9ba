#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [WORKERS]
# Findings (crash-*, leak-*, timeout-*) are left in build-fuzz/findings/; keep the ones that show
# a fault under tests/crashers/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
workers=${2:-1}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOLVAR_BUILD_FUZZ=ON -DKOLVAR_BUILD_FRONTEND=OFF -DKOLVAR_BUILD_BENCH=OFF \
  -DKOLVAR_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz
mkdir -p build-fuzz/corpus/convert build-fuzz/corpus/passes build-fuzz/findings
./build-fuzz/fuzz/make_fuzz_seeds build-fuzz/corpus/convert build-fuzz/corpus/passes
for target in convert passes; do
  echo "fuzzing ${target} for ${seconds}s"
  kept=()
  [ -d tests/crashers/${target} ] && kept=(tests/crashers/${target})
  ./build-fuzz/fuzz/${target}_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -fork="$workers" -ignore_crashes=0 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
    -close_fd_mask=1 build-fuzz/corpus/${target} "${kept[@]}" 2>&1 | tail -n 12
done
