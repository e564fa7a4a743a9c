#!/usr/bin/env bash
# Builds everything and runs every test: once as built for use, once more
# under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz
# target. Exits non-zero on any failure or sanitizer report, and when a build
# has no tests at all. Needs no display and no input.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== build and test (build/)"
./scripts/build.sh build -DQUORVANE_WERROR=ON
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs" --timeout 300

echo "== build and test under ASan + UBSan (build-asan/)"
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_WERROR=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs" --timeout 600

# Every fuzz target for a fixed short time (fuzz/, built with clang in build-fuzz/).
./scripts/fuzz.sh 40

echo "== all tests passed"
