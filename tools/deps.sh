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

"$(dirname "$0")/need-packages.sh" "Korvel" "${packages[@]}"
