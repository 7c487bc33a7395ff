#!/usr/bin/env bash
# Builds the program and its command-line companion, then starts the program. It stays in the
# foreground until the window is closed: run the test command in another terminal, or after.
#   the window:      build/release/app/tavrel
#   the companion:   build/release/app/cli/tavrel-cli
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target tavrel tavrel-cli
exec build/release/app/tavrel "$@"
