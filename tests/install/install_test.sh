#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a Linux desktop
# needs there; then starts the installed program offscreen, which closes its
# window after the first frame (QUORVANE_EXIT_AFTER_FIRST_PAINT), and asks the
# installed sample service for its usage.
#   install_test.sh <build folder>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in bin/quorvane-poem bin/quorvane-sample-poem-service; do
  [[ -f $prefix/$program && -x $prefix/$program ]] || fail "$program is missing or not executable"
done

entry=$prefix/share/applications/quorvane-poem.desktop
if [[ ! -f $entry ]]; then
  fail "the desktop entry is missing"
else
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the desktop entry"
  else
    echo "note: desktop-file-validate is not installed (scripts/setup.sh installs it); checking the keys only" >&2
    for key in 'Type=Application' 'Name=' 'Exec=' 'Icon='; do
      grep -q "^$key" "$entry" || fail "the desktop entry has no $key"
    done
  fi
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [[ -x $prefix/bin/$exec_name ]] || fail "Exec=$exec_name is not an installed program"
  icon_name=$(sed -n 's/^Icon=//p' "$entry")
fi

# A PNG of the size its folder names: the signature, then IHDR's width and
# height as big-endian 32-bit numbers at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for size in 16 48; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/${icon_name:-quorvane-poem}.png
  if [[ ! -f $icon ]]; then
    fail "the ${size}x${size} icon is missing: $icon"
  elif [[ $(head -c8 "$icon" | od -An -tx1 | tr -d ' \n') != 89504e470d0a1a0a ]]; then
    fail "the ${size}x${size} icon is not a PNG"
  elif [[ $(png_size "$icon") != "${size}x${size}" ]]; then
    fail "the ${size}x${size} icon is $(png_size "$icon")"
  fi
done

status=0
# runs "$prefix/bin/quorvane-poem": own, as installed
# runs "$prefix/bin/quorvane-sample-poem-service": own, as installed
QT_QPA_PLATFORM=offscreen QUORVANE_EXIT_AFTER_FIRST_PAINT=1 timeout 120 "$prefix/bin/quorvane-poem" \
  >/dev/null 2>"$prefix/poem.err" || status=$?
[[ $status == 0 ]] || { fail "the installed program ended with status $status"; cat "$prefix/poem.err" >&2; }

usage=$("$prefix/bin/quorvane-sample-poem-service" --help) || fail "the installed sample service refuses --help"
[[ $usage == usage:* ]] || fail "the installed sample service printed no usage"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed and checked under a temporary prefix"
