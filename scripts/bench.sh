#!/usr/bin/env bash
# Builds the release build and prints the benchmark's figures: whole reads and writes against
# the virtual radio at 19200 baud (idle, then with every core kept busy), start-up time, the
# port probe and peak memory; start-up again under Xvfb when it is installed. Then runs the
# fuzz target for 60 seconds.
# Usage: scripts/bench.sh [--runs N] [--no-load]   (TAVREL_BENCH_BUILD sets the build directory)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

dir=${TAVREL_BENCH_BUILD:-build/bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target tavrel_bench tavrel_bench_program

echo "== $(date +%Y-%m-%d), $(nproc) cores, $(uname -sm)"
QT_QPA_PLATFORM=offscreen "$dir/tests/bench/tavrel_bench" "$@"
if command -v xvfb-run >/dev/null; then
    echo "== under Xvfb"
    xvfb-run -a env QT_QPA_PLATFORM=xcb "$dir/tests/bench/tavrel_bench" --only program
fi

echo "== fuzz target, 60 s"
scripts/fuzz.sh 60
