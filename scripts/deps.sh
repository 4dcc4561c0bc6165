#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is
# missing. `deps.sh fuzz` also installs clang and its sanitizer runtime, which
# only `make fuzz` uses.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ccache
  qt6-base-dev libqt6opengl6-dev qt6-multimedia-dev
  libjpeg62-turbo-dev libglu1-mesa-dev libgl1-mesa-dri
  libsquish-dev libstb-dev
  libgtest-dev
  xvfb xauth
  shared-mime-info desktop-file-utils
)
if [ "${1:-}" = fuzz ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
