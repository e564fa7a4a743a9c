#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (RelWithDebInfo) and runs them
# offscreen, each against a bare program doing the same work side by side:
#   pipeline_bench   the click's local text pipeline against ICU used directly
#   startup_bench    start-up to the first painted frame against bare Qt Widgets
#   click_bench      click to output against a bare libcurl GET, on loopback
# Prints each one's report, then all RATIO lines together. Needs no display.
# Arguments go to every benchmark (for instance --benchmark_repetitions=3).
# Exits non-zero when a benchmark fails to run; a ratio over its target is
# reported, not an error (the figures are measured on a shared machine).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
./scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_TESTS=OFF

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
for bench in pipeline_bench startup_bench click_bench; do
  exe=build-bench/bench/$bench
  if [[ ! -x $exe ]]; then
    echo "== $bench: not built, skipped"
    continue
  fi
  echo "== $bench"
  # runs "$exe": own, a benchmark built above
  if ! "$exe" "$@" | tee -a "$log"; then
    echo "== $bench failed" >&2
    status=1
  fi
done

echo "== ratios"
grep '^RATIO ' "$log" || true
# A line per ratio over its target.
awk '/^RATIO / { limit = $NF; sub(/\)$/, "", limit); if ($3 + 0 > limit + 0) print "over target: " $2 }' "$log"
exit "$status"
