#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Safe to run again: packages already present are skipped. Needs no input.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev            # sanitizers and libFuzzer
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev                          # code pages, composition, regular expressions
  libcurl4-openssl-dev                # HTTP client
  libcpp-httplib-dev                  # sample poem service, loopback test servers
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools libqt6uitools6
  fonts-arphic-ukai                   # the Kai face shown for 楷体
  xvfb xauth xdotool openbox          # a real X server, input and a window manager for the look-and-feel checks
  desktop-file-utils                  # the install test validates the desktop entry
)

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
"${SUDO[@]}" apt-get update -q </dev/null
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
