#!/usr/bin/env bash
# windows-build.sh [--deps-only] [build-dir]: builds the game for 64-bit Windows with the
# mingw-w64 cross compiler, into build/windows (or build-dir):
#   1. installs the cross compiler and the build tools when missing (as root; otherwise
#      prints the exact command and stops);
#   2. downloads the Debian source packages of SDL2, OpenAL Soft, libogg and libvorbis with
#      `apt-get source`, through a source list, package lists and a cache of its own under
#      the build folder: the system's apt configuration is only read, never changed. apt
#      checks the signed package indices and dpkg-source checks every file of a package
#      against them before anything of it is built;
#   3. cross-builds the four libraries into <build-dir>/deps;
#   4. cross-builds, with cmake/mingw-w64.cmake, the drawing interface and its back ends
#      and the smoke program korvel-render-smoke.exe (<build-dir>/game; tools/windows-smoke.sh
#      runs it under wine).
# Later runs only rebuild what changed. --deps-only stops after step 3.
set -euo pipefail

deps_only=0
if [ "${1:-}" = "--deps-only" ]; then deps_only=1; shift; fi
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/build/windows}" && cd "${1:-$root/build/windows}" && pwd)
jobs=${KORVEL_JOBS:-4}
toolchain=$root/cmake/mingw-w64.cmake

# ---- 1. packages
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          cmake ninja-build pkg-config dpkg-dev debian-archive-keyring)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The Windows build needs these Debian packages; install them with:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# ---- 2. sources, through apt options of our own
apt_dir=$out/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$out/src"
cat > "$apt_dir/sources.list.d/debian-sources.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
sources=(libsdl2 openal-soft libogg libvorbis)
have() { ls -d "$out/src/$1"-[0-9]* >/dev/null 2>&1; }
unfetched=()
updated=0
for s in "${sources[@]}"; do
  have "$s" && continue
  if [ $updated -eq 0 ]; then apt-get "${apt_opts[@]}" update; updated=1; fi
  if ! (cd "$out/src" && apt-get "${apt_opts[@]}" source --download-only "$s"); then
    unfetched+=("$s")
    continue
  fi
  dsc=$(ls "$out/src/${s}"_*.dsc | head -n 1)
  version=$(sed -n 's/^Version: \(.*:\)\{0,1\}\([^-]*\).*/\2/p' "$dsc")
  # Every file is checked against the .dsc, whose own checksums apt took from the signed
  # index.
  (cd "$out/src" && dpkg-source --no-copy -x "$(basename "$dsc")" "$s-$version")
done
src_of() { ls -d "$out/src/$1"-[0-9]* | head -n 1; }

# ---- 3. the libraries
prefix=$out/deps
# pkg-config answers for the Windows libraries only, never this machine's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
build_lib() {
  local name=$1; shift
  local stamp=$prefix/.built-$name
  [ -f "$stamp" ] && return 0
  echo "=== $name"
  cmake -S "$(src_of "$name")" -B "$out/lib-build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@"
  cmake --build "$out/lib-build/$name" -j "$jobs"
  cmake --install "$out/lib-build/$name"
  touch "$stamp"
}
built() { have "$1" && ! printf '%s\n' "${unfetched[@]}" | grep -qx "$1"; }
built libogg && build_lib libogg -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
built libvorbis && build_lib libvorbis -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
built libsdl2 && build_lib libsdl2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
built openal-soft && build_lib openal-soft -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF -DALSOFT_TESTS=OFF \
  -DALSOFT_NO_CONFIG_UTIL=ON
missing_sources() {
  [ ${#unfetched[@]} -eq 0 ] && return 1
  echo "windows-build: the Debian source packages ${unfetched[*]} could not be downloaded (see apt's" >&2
  echo "  messages above), so they are not built." >&2
}
if [ $deps_only -eq 1 ]; then
  missing_sources && exit 1
  exit 0
fi

# ---- 4. the parts of the game that build for Windows: the drawing interface with its
# OpenGL and Direct3D back ends over the system's devices
cmake -S "$root" -B "$out/game" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$prefix" -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF -DKORVEL_E2E=OFF \
  "-DKORVEL_DIRS=foundation;platform/render"
cmake --build "$out/game" -j "$jobs"
echo "Windows build: $out/game (the drawing interface, its back ends and korvel-render-smoke.exe)"
missing_sources && exit 1
exit 0
