#!/usr/bin/env bash
# The package check's scan of a script names the programs it runs and nothing
# else: not the words of messages, strings, comments, here-documents and awk
# programs, nor its own functions, nor what command -v only looks up; it
# follows wrappers, find's -exec, the code of bash -c, sh -c, eval and trap,
# and the script's own functions that run their arguments, to what they run. A
# command named by a variable goes by the script's '# runs' line, and fails the
# scan without one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# runs "$here/packages_test.sh": own
check() { # name, script, expected exit status, expected output
  local status=0
  "$here/packages_test.sh" --scan "$2" >"$work/out" 2>"$work/err" || status=$?
  if [[ $status != "$3" || $(<"$work/out") != "$4" ]]; then
    echo "FAIL: $1: exit status $status, expected $3; the scan named:" >&2
    cat "$work/out" "$work/err" >&2
    echo "expected:" >&2
    echo "$4" >&2
    failures=$((failures + 1))
  fi
}

# Line and program, for each rule of the scan (see the fixture).
check "the fixture" "$here/scan_fixture.bash" 0 "$(tr -s ' ' '\t' <<'RUNS'
16 setsid
16 timeout
24 awk
27 convert
28 convert
29 gzip
31 sort
32 env
32 tr
33 xz
34 grep
35 uname
36 timeout
36 file
37 bash
37 md5sum
38 sh
38 cksum
38 head
39 rm
40 wc
41 find
41 identify
41 du
RUNS
)"

cat >"$work/variables.sh" <<'SCRIPT'
# runs "${as_root[@]}": sudo -n, or nothing as root
"${as_root[@]}" apt-get update
"$viewer" small.png
bash -c "$pager notes.txt"
SCRIPT
check "commands named by variables" "$work/variables.sh" 1 $'2\tapt-get\n4\tbash'
for unexplained in 'variables.sh:3 runs a command named by a variable, "$viewer"' \
  'variables.sh:4 runs a command named by a variable, $pager'; do
  grep -qF "$unexplained" "$work/err" ||
    { echo "FAIL: the scan did not say: $unexplained" >&2; failures=$((failures + 1)); }
done

((failures == 0)) || exit 1
echo "command_scan_test: the scan named exactly the programs run"
