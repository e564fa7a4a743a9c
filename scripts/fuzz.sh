#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one for
# a fixed time from its committed seed corpus: fuzz.sh [seconds-per-target].
# New inputs go to a scratch folder, so the committed seeds stay small; a
# target's dictionary, fuzz/<target>.dict, is used when there is one. A crash,
# a sanitizer report, a leak, an input that runs over 10 s (a hang) or a
# process over 2 GiB fails the script and leaves its input and log in
# fuzz-out/<target>/. Every target bounds the time of one input itself (see
# each target's opening comment), so only a real fault reaches those limits.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-40}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_FUZZ=ON >/dev/null
cmake --build build-fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
started=$SECONDS
for target in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  seeds=fuzz/corpus/$name
  dict=()
  if [[ -f fuzz/$name.dict ]]; then dict=(-dict="fuzz/$name.dict"); fi
  scratch=$(mktemp -d)
  mkdir -p "fuzz-out/$name"
  echo "== $name for ${seconds}s"
  # runs "$target": own, a fuzz target built above
  if ! "$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="fuzz-out/$name/" "$scratch" "$seeds" >"fuzz-out/$name/log" 2>&1; then
    echo "fuzz: $name failed; input and log in fuzz-out/$name/" >&2
    tail -40 "fuzz-out/$name/log" >&2
    status=1
  else
    grep -E '^#[0-9]+.*DONE' "fuzz-out/$name/log" | tail -1 || true
  fi
  rm -rf "$scratch"
done
echo "== fuzzing took $((SECONDS - started))s"
exit "$status"
