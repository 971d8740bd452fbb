#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it. Arguments go to the game
# ("-window", "-fullscreen").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh"
"$root/tools/configure.sh" build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build/release" --target korvel
exec "$root/build/release/src/app/korvel" "$@"
