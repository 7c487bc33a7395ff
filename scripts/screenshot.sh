#!/usr/bin/env bash
# Takes the README's picture of the main window, docs/main-window.png: builds the program,
# starts it on a virtual X server (no window manager, so no title bar) and grabs its window
# from outside, as it shows itself after start-up.
# Usage: scripts/screenshot.sh [build-dir]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}

scripts/install-deps.sh
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$(nproc)" --target tavrel tavrel_screen_grab
mkdir -p docs

# Inside the virtual server: start the program, grab its window, then end the program.
shoot='
"$1" &
program=$!
trap "kill $program 2>/dev/null; wait $program 2>/dev/null || true" EXIT
"$2" "$3" 30
'
env -u QT_QPA_PLATFORM xvfb-run --auto-servernum \
    --server-args="-screen 0 1024x768x24 -br -dpi 96 -nolisten tcp" \
    bash -c "$shoot" shoot "$dir/app/tavrel" "$dir/tests/editor/window/tavrel_screen_grab" \
    docs/main-window.png
