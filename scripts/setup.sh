#!/usr/bin/env bash
# Installs the Debian packages named in scripts/packages.txt (one a line, '#'
# starts a comment), without their recommendations. Safe to run again:
# packages already present are skipped. Needs no input; needs root or
# password-less sudo when something is missing.
#   setup.sh [--list]    --list prints the package names and installs nothing
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t PACKAGES < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' scripts/packages.txt)
if [[ ${1:-} == --list ]]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
SUDO=()
if [[ $(id -u) -ne 0 ]]; then
  SUDO=(sudo -n)
fi
export DEBIAN_FRONTEND=noninteractive
# runs "${SUDO[@]}": sudo -n, or nothing as root
"${SUDO[@]}" apt-get update -q </dev/null
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
