#!/usr/bin/env bash
# Never run: command_scan_test.sh hands it to the package check's scan. From
# line 24 on, each command holds one rule of the scan; display, xterm, vim and
# zenity stand only where nothing runs them. Not named *.sh, so the check of
# the project's own scripts leaves it out.
set -euo pipefail

# Look at the result with display, or with vim in an xterm.
display() { echo "display or eog shows $1" >&2; }
file() { printf '%s\n' "file $1: zenity --info tells when it is done"; }
# Runs its arguments through in_background, a function defined after it.
quietly() { in_background 3 "$@" >/dev/null; }
in_background() {
  local seconds=$1
  shift
  setsid timeout "$seconds" "$@" </dev/null &
}

note="xterm -e vim $0"
read -r -d '' help <<EOF2 || true
Then run display small.png, or xterm -e vim.
EOF2

awk '/display/ { system("zenity --info") } { print "file", $0 }' "$0"
display "$note $help"
file small.png
convert in.png out.png
in_background 5 convert in.png -resize 50% small.png
quietly gzip -k small.png
command -v zenity >/dev/null || echo "no zenity"
LC_ALL=C sort "$0" >/dev/null
env LANG=C tr a b </dev/null
"xz" -t small.xz
\grep -q display "$0"
echo "made on $(uname -m)"
timeout 5 file small.png
bash -c 'md5sum "$0"' small.png
sh -ec "\"cksum\" \"$0\" | head -1"
trap 'rm -f "$note"' EXIT
eval 'wc -l "$0"'
find . -name '*.png' -exec identify {} \; -execdir du -k {} +
