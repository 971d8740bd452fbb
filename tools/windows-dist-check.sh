#!/usr/bin/env bash
# windows-dist-check.sh [build-dir]: checks what tools/windows-build.sh made in build-dir
# (default build/windows) as a Windows player's machine would load it:
#   - every library that korvel.exe, korvel-play-waves.exe, korvel-render-smoke.exe and
#     the adapters' tests import, and that those libraries import in turn (the import
#     tables, read with objdump -p), is one of Windows' own or lies beside the program;
#   - korvel.exe carries the asset pack of its build, byte for byte.
# Prints each failure and fails; tools/windows-build.sh runs it after gathering dist/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(cd "${1:-$root/build/windows}" && pwd)
objdump=x86_64-w64-mingw32-objdump

# The libraries Windows keeps in its system folder, in lower case (avrt.dll, which OpenAL
# Soft imports, since version 6).
system_dlls=" advapi32.dll avrt.dll comdlg32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll "
system_dlls+="opengl32.dll setupapi.dll shell32.dll user32.dll version.dll winmm.dll ws2_32.dll "

failed=0
# imports FILE: the libraries FILE's import table names, in lower case.
imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r' | tr 'A-Z' 'a-z'; }
# check PROGRAM: the program's imports, and its libraries' own, each found.
check() {
  local program=$1 dir seen=" " queue=() file name found
  dir=$(dirname "$program")
  [ -f "$program" ] || { echo "windows-dist-check: $program is missing" >&2; failed=1; return; }
  queue=("$program")
  while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for name in $(imports "$file"); do
      [[ "$seen" == *" $name "* ]] && continue
      seen="$seen$name "
      [[ "$system_dlls" == *" $name "* ]] && continue
      found=$(find "$dir" -maxdepth 1 -iname "$name" -print -quit)
      if [ -z "$found" ]; then
        echo "windows-dist-check: $(basename "$program") needs $name (imported by $(basename "$file")), which is neither Windows' own nor in $dir" >&2
        failed=1
      else
        queue+=("$found")
      fi
    done
  done
  echo "-- $(basename "$program") loads$(echo "$seen" | sed 's/ $//')"
}
check "$out/dist/korvel.exe"
check "$out/game/tools/player/korvel-play-waves.exe"
check "$out/game/tools/render-smoke/korvel-render-smoke.exe"
check "$out/tests/korvel-windows-tests.exe"

pack=$out/game/assets/korveldata.pak
if [ ! -s "$pack" ]; then
  echo "windows-dist-check: the build has no asset pack ($pack)" >&2
  failed=1
elif ! python3 - "$out/dist/korvel.exe" "$pack" <<'PY'
import sys
program, pack = (open(p, 'rb').read() for p in sys.argv[1:3])
sys.exit(0 if pack in program else 1)
PY
then
  echo "windows-dist-check: dist/korvel.exe does not carry the build's asset pack ($pack)" >&2
  failed=1
fi
[ $failed = 0 ] && echo "windows-dist-check: every library found, and the pack is inside korvel.exe"
exit $failed
