#!/usr/bin/env bash
# Builds the program without the tests and makes a Debian package of it in build/package/.
# Install it with: sudo apt-get install ./build/package/tavrel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
if ! dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q 'install ok installed'; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y -qq --no-install-recommends dpkg-dev
fi
dir=build/package
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" -j "$(nproc)"
(cd "$dir" && cpack)
ls "$dir"/*.deb
