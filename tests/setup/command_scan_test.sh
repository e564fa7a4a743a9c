#!/usr/bin/env bash
# The package check's scan of a script names the programs it runs and nothing
# else: not the words of messages, strings, comments, here-documents and awk
# programs, nor its own functions; it follows wrappers, and the script's own
# functions that run their arguments, to what they run. A command named by a
# variable goes by the script's '# runs' line, and fails the scan without one.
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

check "the fixture" "$here/scan_fixture.bash" 0 $'14\tsetsid\n14\ttimeout\n18\tawk\n24\tconvert\n25\tconvert'

cat >"$work/variables.sh" <<'SCRIPT'
# runs "${as_root[@]}": sudo -n, or nothing as root
"${as_root[@]}" apt-get update
"$viewer" small.png
SCRIPT
check "commands named by variables" "$work/variables.sh" 1 $'2\tapt-get'
grep -qF 'variables.sh:3 runs a command named by a variable, "$viewer"' "$work/err" ||
  { echo "FAIL: the scan did not name the command \"\$viewer\" that no '# runs' line explains" >&2; failures=$((failures + 1)); }

((failures == 0)) || exit 1
echo "command_scan_test: the scan named exactly the programs run"
