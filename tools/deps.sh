#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the game and the tests need, when any is
# missing. As root it installs them; otherwise it prints the exact command and stops.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libgl-dev libegl-dev libegl1 libegl-mesa0 libgl1-mesa-dri mesa-utils
  libopenal-dev libvorbis-dev libogg-dev libstb-dev libfreetype-dev
  fonts-dejavu-core fonts-noto-cjk
  googletest libgtest-dev libgmock-dev libbenchmark-dev libbullet-dev
  clang-14 libclang-rt-14-dev lld
  xvfb xauth xdotool libx11-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "Korvel needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
