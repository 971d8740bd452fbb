#!/usr/bin/env bash
# configure.sh <build-dir> [cmake options...]: configures a build folder once; later
# calls reuse it, so an unchanged tree costs only Ninja's check.
set -euo pipefail
dir=$1; shift
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$root/$dir/build.ninja" ]; then
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@"
fi
