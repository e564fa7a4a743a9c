#!/usr/bin/env bash
# The package check's verdict, not only its words: each row runs the whole
# check where it must fail, and passes only when the check exits non-zero and
# names what it must.
#
#   packages_verdict_test.sh <build folder> ROW...
#
#   without-opengl-dev    libqt6opengl6-dev left out of the list: the package
#                         is named, with the Qt6OpenGL CMake package it is for
#   unexplained-variable  one more script runs "$viewer", with no '# runs' line
#   unparsable-script     one more script that shfmt cannot parse
#   failing-shfmt         a shfmt that exits 3 stands first on PATH: the
#                         project's own scripts are named as unscanned
set -euo pipefail
build=${1:?usage: packages_verdict_test.sh <build folder> ROW...}
shift
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect_failure ROW PATTERN ARGUMENT...: runs the check with ARGUMENT... after
# the build folder; PATTERN is a Perl regular expression over its whole output
# (stdout and stderr).
expect_failure() {
  local row=$1 pattern=$2 status=0
  shift 2
  # runs "$here/packages_test.sh": own
  "$here/packages_test.sh" "$build" "$@" >"$work/out" 2>&1 || status=$?
  if ((status == 0)) || ! grep -Pzq -- "$pattern" "$work/out"; then
    echo "FAIL: $row: the check exited with status $status (must be non-zero) and must match: $pattern" >&2
    echo "--- its output:" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  fi
}

# quoted TEXT: TEXT as a Perl regular expression that matches it literally.
quoted() { printf '\\Q%s\\E' "$1"; }

for row in "$@"; do
  case $row in
    without-opengl-dev)
      expect_failure "$row" 'FAIL: package libqt6opengl6-dev is needed[^\n]*\n[^\n]*Qt6OpenGL' \
        --without libqt6opengl6-dev
      ;;
    unexplained-variable)
      printf '%s\n' '#!/usr/bin/env bash' 'viewer=bc' '"$viewer" <small.txt' >"$work/viewer.sh"
      expect_failure "$row" "$(quoted "FAIL: $work/viewer.sh:3 runs a command named by a variable, \"\$viewer\"")" \
        --also-scan "$work/viewer.sh"
      ;;
    unparsable-script)
      printf '%s\n' '#!/usr/bin/env bash' 'echo "never closed' >"$work/unparsable.sh"
      expect_failure "$row" "$(quoted "FAIL: $work/unparsable.sh: shfmt cannot parse it")" \
        --also-scan "$work/unparsable.sh"
      ;;
    failing-shfmt)
      mkdir -p "$work/bin"
      printf '%s\n' '#!/bin/sh' 'exit 3' >"$work/bin/shfmt"
      chmod +x "$work/bin/shfmt"
      PATH=$work/bin:$PATH expect_failure "$row" \
        "$(quoted "FAIL: $project/scripts/run.sh: shfmt cannot parse it (exit 3)")"
      ;;
    *)
      echo "packages_verdict_test: unknown row $row" >&2
      exit 2
      ;;
  esac
done

(($# > 0)) || { echo "packages_verdict_test: no rows given" >&2; exit 2; }
((failures == 0)) || exit 1
echo "packages_verdict_test: the check failed, naming the cause, in: $*"
