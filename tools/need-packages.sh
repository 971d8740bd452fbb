#!/usr/bin/env bash
# need-packages.sh WHAT PACKAGE...: installs the Debian packages of the list that are missing.
# As root it installs them; otherwise it prints the exact command, says what needs them
# (WHAT) and fails.
set -euo pipefail
what=$1; shift
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "$what needs these Debian packages; install them with:" >&2
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# A machine whose package lists were never read (a fresh one) would find nothing.
apt-get update -qq
apt-get install -y --no-install-recommends "${missing[@]}"
