#!/bin/sh
# Draws the pictures of the shipped examples that the README shows, from the examples as they
# are converted now:
#
#   scripts/example-pictures.sh [BUILD_DIR]
#
# BUILD_DIR (default build) holds kolvar-convert and kolvar-inspect. The examples are copied
# into a scratch folder and converted there; the jacquard with the default options, the
# single-system example with --single-system. Writes examples/jacquard-chart.png,
# examples/jacquard-pattern.png and examples/single-system-chart.png.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
convert=$build/tools/kolvar-convert
inspect=$build/tools/kolvar-inspect
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$convert" --quiet --output-dir "$work/two" "$root/examples/jacquard.000"
"$convert" --quiet --single-system --output-dir "$work/one" "$root/examples/single-system.000"
"$inspect" --chart "$root/examples/jacquard-chart.png" "$work/two/jacquard.con"
"$inspect" --png "$root/examples/jacquard-pattern.png" --bottom-up --scale 8 --grid \
    --line-numbers "$work/two/jacquard.dat"
"$inspect" --chart "$root/examples/single-system-chart.png" "$work/one/single-system.con"
