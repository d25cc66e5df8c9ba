#!/usr/bin/env bash
# Builds Kolvar and runs every test; where clang is present, also the whole test suite once more
# under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kolvar_install_packages

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

if command -v clang++ >/dev/null 2>&1; then
  echo "== the test suite under the sanitizers =="
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKOLVAR_SANITIZE=address,undefined -DKOLVAR_BUILD_FRONTEND=OFF -DKOLVAR_BUILD_BENCH=OFF
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -j "$jobs" --output-on-failure
fi
