#!/usr/bin/env bash
# Builds Kolvar for 64-bit and 32-bit Windows with Debian's MinGW-w64 cross compilers, runs
# every test of both builds under Wine, and writes the packages:
#   build-win64/kolvar-<version>-win64.zip and build-win32/kolvar-<version>-win32.zip, and an
#   installer of each (kolvar-<version>-win64.exe, -win32.exe) with a Start-menu entry and the
#   .000 file type, each checked as installed (scripts/windows-install-check.sh)
# Installs what it needs first (as root). The Wine prefixes are made inside the build folders.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kolvar_install_windows_packages
. scripts/wine-prefix.sh

jobs=${KOLVAR_JOBS:-$(nproc)}  # KOLVAR_JOBS limits the parallel jobs
for arch in 64 32; do
  build=build-win$arch
  echo "== Windows, $arch-bit: $build =="
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw$arch.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j "$jobs"
  kolvar_wine_prefix "$PWD/$build/wineprefix"
  # Each test case starts Wine on its own; under load Wine now and then loses a child's output or
  # exit code (a case that passes when run again). A case is run up to three times before it
  # counts as failed; a case that fails every time is a failure as before.
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --repeat until-pass:3
  (cd "$build" && rm -f kolvar-*.zip kolvar-*.exe && cpack -G "ZIP;NSIS" >/dev/null)
  # The installer as installed: a silent install, a start through the Start-menu entry, a
  # silent uninstall that leaves nothing behind.
  installer=$(ls "$build"/kolvar-*-win$arch.exe)
  scripts/windows-install-check.sh "$build"
  ls "$build"/kolvar-*.zip "$installer"
done
