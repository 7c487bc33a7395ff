#!/usr/bin/env bash
# Builds a release build and prints what a year of a line's records costs: a store of N records
# over U units (1,000,000 over 20,000 unless told) built through the store's own append, on a
# SQLite file and on a PostgreSQL server on loopback that it starts itself; then the median
# time and peak memory of a unit's history, check and report, the latest of every unit (the
# store's part in process, then text, --json, --csv through tavrel-cli), plot --fleet and
# records check, and what a bench's open and append cost, idle and while records check reads.
# Asserts nothing; the test command never runs it.
# Usage: scripts/bench-records-year.sh [--records N] [--units U] [--runs R]
#        [--sqlite-only | --postgres-only] | --build-only URL [--records N] [--units U]
#        | --built URL [--units U] [--runs R]  (times a store built
#        before with --build-only; the appends timed are added to it)
# (TAVREL_BENCH_BUILD sets the build directory)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh time  # /usr/bin/time measures the peak memory
dir=${TAVREL_BENCH_BUILD:-build/bench}
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF -DTAVREL_TESTS=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target tavrel-records-year-bench
echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$dir/tests/records/tavrel-records-year-bench" "$@"
