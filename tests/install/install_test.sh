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

# The value of KEY in the entry's [Desktop Entry] group (its first line, blanks
# around '=' and at the ends dropped; empty when the key is missing).
entry_value() {
  local key=$1 line group= value
  while IFS= read -r line || [[ -n $line ]]; do
    if [[ $line =~ ^\[(.*)\][[:space:]]*$ ]]; then
      group=${BASH_REMATCH[1]}
    elif [[ $group == 'Desktop Entry' && $line =~ ^$key[[:space:]]*=[[:space:]]*(.*)$ ]]; then
      value=${BASH_REMATCH[1]}
      printf '%s\n' "${value%"${value##*[![:space:]]}"}"
      return 0
    fi
  done <"$entry"
}

entry=$prefix/share/applications/quorvane-poem.desktop
# Without an entry, the icons are looked for under the name it should give.
icon_name=quorvane-poem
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
  # Exec's program (its first word, quotes dropped) is the installed window
  # program, by its name: an empty one would make the test below look at bin/
  # itself, a directory and so "executable".
  exec_line=$(entry_value Exec)
  exec_name=${exec_line%%[[:space:]]*}
  exec_name=${exec_name#\"}
  exec_name=${exec_name%\"}
  if [[ -z $exec_name ]]; then
    fail "the desktop entry's Exec is empty or missing (Exec=$exec_line)"
  elif [[ $exec_name == */* ]]; then
    fail "Exec=$exec_line names a path, not the program installed in bin/"
  elif [[ ! -f $prefix/bin/$exec_name || ! -x $prefix/bin/$exec_name ]]; then
    fail "Exec=$exec_line: $exec_name is not an installed program in bin/"
  elif [[ $exec_name != quorvane-poem ]]; then
    fail "Exec=$exec_line starts $exec_name, not the window program quorvane-poem"
  fi
  # Icon names the installed icons (checked below), with no fallback: an empty
  # one would otherwise pass as the expected name.
  icon_name=$(entry_value Icon)
  if [[ -z $icon_name ]]; then
    fail "the desktop entry's Icon is empty or missing"
  elif [[ $icon_name == */* || $icon_name == *.* ]]; then
    fail "Icon=$icon_name is not a theme icon name (no folder, no extension)"
  fi
fi

# A PNG of the size its folder names: the signature, then IHDR's width and
# height as big-endian 32-bit numbers at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
if [[ -n $icon_name ]]; then
  for size in 16 48; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon_name.png
    if [[ ! -f $icon ]]; then
      fail "the ${size}x${size} icon Icon=$icon_name names is missing: $icon"
    elif [[ $(head -c8 "$icon" | od -An -tx1 | tr -d ' \n') != 89504e470d0a1a0a ]]; then
      fail "the ${size}x${size} icon is not a PNG"
    elif [[ $(png_size "$icon") != "${size}x${size}" ]]; then
      fail "the ${size}x${size} icon is $(png_size "$icon")"
    fi
  done
fi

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
