#!/usr/bin/env bash
# windows-smoke.sh [build-dir]: runs the Windows build's drawing smoke test under wine in
# Xvfb (wine's Direct3D draws through the system's GL): korvel-render-smoke.exe opens a
# window and draws the same scene (a sprite, a line of text, a lit mesh) through the
# Direct3D 9 back end, then the Direct3D 8 one, then OpenGL; a screenshot of each is kept as
# <build-dir>/smoke/<renderer>.png. Fails when a run fails or a screenshot is of one colour.
# Build first with tools/windows-build.sh. Installs wine64 and the X tools when missing
# (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(cd "${1:-$root/build/windows}" && pwd)
packages=(wine64 xvfb xauth x11-apps)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The smoke test needs these Debian packages; install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
[ "${SMOKE_DEPS_ONLY:-0}" = 1 ] && exit 0
exe=$out/game/tools/render-smoke/korvel-render-smoke.exe
[ -f "$exe" ] || { echo "windows-smoke: $exe is missing; run tools/windows-build.sh first" >&2; exit 1; }
bin=$out/smoke
mkdir -p "$bin"
cp -u "$exe" "$out"/deps/bin/SDL2.dll "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)" "$bin/"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX/drive_c" ] || xvfb-run -a "$wine" wineboot --init
status=0
for renderer in dx9 dx8 opengl; do
  rm -f "$bin/$renderer.xwd" "$bin/$renderer.png"
  # wine takes some seconds to show a window: the program draws for thirty, and a
  # screenshot is taken every two seconds until one shows something.
  xvfb-run -a -s "-screen 0 640x480x24" bash -c "
    '$wine' '$bin/korvel-render-smoke.exe' $renderer 600 > '$bin/$renderer.log' 2>&1 &
    pid=\$!
    for i in \$(seq 12); do
      sleep 2
      xwd -root -silent > '$bin/$renderer.xwd'
      python3 '$root/tools/xwd-to-png.py' '$bin/$renderer.xwd' '$bin/$renderer.png' && break
    done
    wait \$pid" || status=1
  shot=ok
  python3 "$root/tools/xwd-to-png.py" "$bin/$renderer.xwd" "$bin/$renderer.png" || { shot="nothing drawn"; status=1; }
  rm -f "$bin/$renderer.xwd"
  grep -q "frames drawn" "$bin/$renderer.log" || status=1
  echo "$renderer: $(grep -h "frames drawn\|no drawing context" "$bin/$renderer.log" || echo "did not finish"); screenshot $bin/$renderer.png: $shot"
done
exit $status
