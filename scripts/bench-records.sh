#!/usr/bin/env bash
# Builds a release build and prints what one unit record costs: the open and the append that
# a command adds, into a SQLite file and into a PostgreSQL server on loopback that it starts
# itself; then what records add to a whole `tavrel-cli read` of the virtual radio. With
# --check-records N instead, what a bench's record costs while records check reads a history of
# N records (1000000 for a line's years), beside the same appends with no check. Asserts
# nothing; the test command never runs it.
# Usage: scripts/bench-records.sh [--appends N] [--reads N] | --check-records N [--appends N]
# (TAVREL_BENCH_BUILD sets the build directory)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
dir=${TAVREL_BENCH_BUILD:-build/bench}
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target tavrel-records-bench
echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$dir/tests/records/tavrel-records-bench" "$@"
