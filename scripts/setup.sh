#!/usr/bin/env bash
# Installs what Kolvar needs, builds it, and converts the shipped example programs into out/examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kolvar_install_packages

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

# The shipped programs: the two-colour jacquard and the single-system example a knitter
# recognises, and the noise sample the tests use. Converted in copies, beside them in out/examples/.
rm -rf out/examples
mkdir -p out/examples
cp examples/jacquard.000 examples/single-system.000 examples/sample.000 out/examples/
./build/tools/kolvar-convert out/examples/jacquard.000 out/examples/sample.000
./build/tools/kolvar-convert --single-system out/examples/single-system.000
./build/tools/kolvar-inspect --check out/examples/jacquard.con
echo "outputs: out/examples/*.con out/examples/*.dat"
