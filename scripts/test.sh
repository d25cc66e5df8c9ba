#!/usr/bin/env bash
# Builds Kolvar and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kolvar_install_packages

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure
