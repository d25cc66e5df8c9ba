# The Debian packages the project builds, tests and runs with. Sourced by the other scripts.
KOLVAR_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libpng-dev
  clang libclang-rt-14-dev
  qt6-qpa-plugins qt6-translations-l10n xvfb fonts-noto-cjk
)

# Prints, one a line, the packages named that are not installed.
kolvar_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# Installs whatever of KOLVAR_PACKAGES is missing (as root), or says what to run (otherwise).
kolvar_install_packages() {
  local missing
  mapfile -t missing < <(kolvar_missing_packages "${KOLVAR_PACKAGES[@]}")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]}" >&2
    echo "run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What the Windows builds add (scripts/windows.sh): the MinGW-w64 cross compilers with the
# posix thread model, GoogleTest's sources, the header-only PNG encoder, Wine for both
# architectures (wine32 needs the i386 architecture), for the dialog's tests and screenshot a
# virtual X server with the Chinese font, and NSIS for the installers.
KOLVAR_WINDOWS_PACKAGES=(
  cmake ninja-build g++ googletest
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  libstb-dev wine wine64 wine32:i386
  xvfb xauth fonts-noto-cjk zip nsis
)

kolvar_install_windows_packages() {
  local missing
  mapfile -t missing < <(kolvar_missing_packages "${KOLVAR_WINDOWS_PACKAGES[@]}")
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]}" >&2
    echo "run: sudo dpkg --add-architecture i386 && sudo apt-get update &&" \
      "sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
