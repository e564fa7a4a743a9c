#!/usr/bin/env bash
# Never run: command_scan_test.sh hands it to the package check's scan. It
# runs ImageMagick's convert twice, plainly and through a wrapper of its own;
# display, xterm, vim, zenity and file stand only where nothing runs them. Not
# named *.sh, so the check of the project's own scripts leaves it out.
set -euo pipefail

# Look at the result with display, or with vim in an xterm.
display() { echo "display or eog shows $1" >&2; }
file() { printf '%s\n' "file $1: zenity --info tells when it is done"; }
in_background() {
  local seconds=$1
  shift
  setsid timeout "$seconds" "$@" </dev/null &
}

note="xterm -e vim $0"
awk '/display/ { system("zenity --info") } { print "file", $0 }' "$0"
read -r -d '' help <<EOF2 || true
Then run display small.png, or xterm -e vim.
EOF2
display "$note $help"
file small.png
convert in.png out.png
in_background 5 convert in.png -resize 50% small.png
