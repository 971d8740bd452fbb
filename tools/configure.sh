#!/usr/bin/env bash
# configure.sh <build-dir> [cmake options...]: configures a build folder once; later
# calls reuse it, so an unchanged tree costs only Ninja's check. Calling it with other
# options than last time configures again with them.
set -euo pipefail
dir=$1; shift
root=$(cd "$(dirname "$0")/.." && pwd)
stamp="$root/$dir/.korvel-configure-args"
args=$(printf '%s\n' "${CC:-}" "${CXX:-}" "$@")
if [ ! -f "$root/$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$args" ]; then
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@"
  printf '%s' "$args" > "$stamp"
fi
