#!/usr/bin/env bash
# Draws the README's picture of a line's band, docs/fleet.png: builds tavrel-cli and the
# made-up demonstration line (tests/support/demo_fleet_main.cpp), records the line's units in
# a scratch database and draws one bad unit over the line with tavrel-cli plot --fleet, with
# the limits file the README shows (docs/line2.limits).
# Usage: scripts/fleet-picture.sh [build-dir]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}

scripts/install-deps.sh
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_TESTS=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target tavrel-cli tavrel-demo-fleet
mkdir -p docs

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$dir/tests/support/tavrel-demo-fleet" "$scratch/line.sqlite"
"$dir/app/cli/tavrel-cli" plot --fleet --records "$scratch/line.sqlite" --unit DEMO-07 \
    --limits docs/line2.limits --out docs/fleet.png
