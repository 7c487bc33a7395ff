#!/usr/bin/env bash
# Builds a release build and prints the benchmark's figures: tavrel-cli and the window (under
# Xvfb, driven by key presses) reading and writing against a radio paced exactly at the line
# rate, interleaved with a minimal reference client of our own; the turnaround per exchange;
# the window's start-up to its first image and its peak memory against a Qt hello-world.
# Asserts nothing; the test command never runs it. Takes about two minutes.
# Usage: scripts/bench.sh [--runs N] [--com N] [--display DISPLAY]
#   --com N      the port number the radio is put behind and the window chooses (default 99,
#                /dev/ttyAMA2); its device must be free or a link of an earlier run
#   --display D  the X display for the windows (default: an Xvfb of the benchmark's own)
# TAVREL_BENCH_BUILD sets the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."

# Beyond the build: key presses for the window, and the X server's DAMAGE extension to see the
# window's first image arrive.
scripts/install-deps.sh xdotool libxcb-damage0-dev

dir=${TAVREL_BENCH_BUILD:-build/bench}
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target tavrel-bench

model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "== $(date -u '+%Y-%m-%d %H:%M UTC'); ${model:-unknown CPU}, $(nproc) cores," \
    "$(uname -sm), load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$dir/tests/bench/tavrel-bench" "$@"
