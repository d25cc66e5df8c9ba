#!/usr/bin/env bash
# Installs what Kolvar needs, builds it, and converts the shipped sample program into out/sample/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kolvar_install_packages

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

rm -rf out/sample
mkdir -p out/sample
cp examples/sample.000 out/sample/sample.000
./build/tools/kolvar-convert out/sample/sample.000
echo "outputs: out/sample/sample.con out/sample/sample.dat"
