#!/usr/bin/env bash
# Builds the link protocol's fuzz target with clang's libFuzzer (plus ASan and UBSan) and runs
# it for a bounded time. Usage: scripts/fuzz.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/install-deps.sh
if ! command -v clang++ >/dev/null || ! dpkg-query -W libclang-rt-14-dev >/dev/null 2>&1; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

dir=build/fuzz
CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVREL_SANITIZE=ON \
    -DTAVREL_FUZZ=ON -DTAVREL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target link_protocol_fuzz
mkdir -p "$dir/corpus"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
"$dir/tests/fuzz/link_protocol_fuzz" -max_total_time="$seconds" -max_len=512 \
    -print_final_stats=1 "$dir/corpus"
