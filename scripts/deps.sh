# Debian packages the build, the tests and the fuzz targets need; sourced by the scripts.
TWKIT_PACKAGES=(g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev
  libbenchmark-dev nlohmann-json3-dev tmux clang libclang-rt-14-dev locales)

ensure_packages() {
  local missing=() p
  for p in "${TWKIT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "error: missing packages ${missing[*]}; run as root or install them" >&2; return 1
    fi
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}
