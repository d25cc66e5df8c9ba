# The Debian packages the project builds, tests and runs with. Sourced by the other scripts.
KOLVAR_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libpng-dev
  clang libclang-rt-14-dev
  qt6-qpa-plugins qt6-translations-l10n xvfb fonts-noto-cjk
)

# Installs whatever of KOLVAR_PACKAGES is missing (as root), or says what to run (otherwise).
kolvar_install_packages() {
  local missing=()
  for p in "${KOLVAR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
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
