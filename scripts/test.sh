#!/usr/bin/env bash
# Builds everything three times, normally, with AddressSanitizer + UndefinedBehaviorSanitizer,
# and as the package is built (Release: -O3, no assertions), and runs every test in each build:
# the optimiser of the Release type warns and behaves where the others do not. The tests are
# always configured on, whatever an earlier configuration of the same build directory chose,
# and a build in which ctest finds no test fails. TAVREL_TEST_JOBS sets the parallel jobs
# (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=${TAVREL_TEST_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for variant in release asan release-ndebug; do
    dir=build/$variant
    sanitize=OFF
    type=RelWithDebInfo
    [ "$variant" = asan ] && sanitize=ON
    [ "$variant" = release-ndebug ] && type=Release
    echo "== $variant build"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=$type -DTAVREL_SANITIZE=$sanitize \
        -DTAVREL_TESTS=ON >/dev/null
    cmake --build "$dir" -j "$jobs"
    echo "== $variant tests"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
done
