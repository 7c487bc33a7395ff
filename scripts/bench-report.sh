#!/usr/bin/env bash
# Builds a release build and prints what a batch report costs: for a made-up line of 24, 250 and
# 1,000 units (a day's production) in a SQLite file, the time and the peak memory of
# `tavrel-cli report --batch` over all of them, as PDF and as HTML, with the pages and the size.
# Time should grow with the units, memory stay about the same. Asserts nothing; the test command
# never runs it.
# Usage: scripts/bench-report.sh [UNITS...]   (TAVREL_BENCH_BUILD sets the build directory)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh time bc
dir=${TAVREL_BENCH_BUILD:-build/bench}
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTAVREL_SANITIZE=OFF -DTAVREL_TESTS=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target tavrel-cli tavrel-demo-fleet >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
echo "== $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%7s  %-4s  %9s  %10s  %11s  %7s  %9s\n' units kind seconds "ms a unit" "peak MB" pages "size MB"
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(24 250 1000)
for n in "${sizes[@]}"; do
    rm -f "$work/line.sqlite"
    "$dir/tests/support/tavrel-demo-fleet" "$work/line.sqlite" "$n"
    for kind in pdf html; do
        out="$work/batch.$kind"
        /usr/bin/time -f '%e %M' -o "$work/time" "$dir/app/cli/tavrel-cli" report --batch \
            --records "$work/line.sqlite" --from 2026-05-04T00:00 --to 2027-01-01T00:00 \
            --limits docs/line2.limits --out "$out" >/dev/null 2>"$work/stderr"
        read -r seconds kb <"$work/time"
        pages=-
        if [ "$kind" = pdf ]; then
            pages=$(pdfinfo "$out" | awk '/^Pages:/ { print $2 }')
        fi
        printf '%7d  %-4s  %9.2f  %10.1f  %11.1f  %7s  %9.1f\n' "$n" "$kind" "$seconds" \
            "$(echo "$seconds * 1000 / $n" | bc -l)" "$(echo "$kb / 1024" | bc -l)" "$pages" \
            "$(echo "$(stat -c %s "$out") / 1048576" | bc -l)"
    done
done
