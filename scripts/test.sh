#!/usr/bin/env bash
# Builds everything twice, normally and with AddressSanitizer + UndefinedBehaviorSanitizer,
# and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for variant in release asan; do
    dir=build/$variant
    sanitize=OFF
    [ "$variant" = asan ] && sanitize=ON
    echo "== $variant build"
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=$sanitize >/dev/null
    cmake --build "$dir" -j "$jobs"
    echo "== $variant tests"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
