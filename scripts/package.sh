#!/usr/bin/env bash
# Builds the program without the tests and makes a Debian package of it in build/package/,
# with its manual pages (tavrel-cli's made from its command facts, the window's by help2man
# from its own help), tavrel-cli's bash completion and the udev rule, then checks it with
# lintian, which must report no error.
# Install it with: sudo apt-get install ./build/package/tavrel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

# Beyond the build: the packaging tools.
scripts/install-deps.sh dpkg-dev help2man lintian

dir=build/package
rm -f "$dir"/*.deb
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTAVREL_TESTS=OFF -DTAVREL_MAN_PAGES=ON \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$dir" -j "$(nproc)"
(cd "$dir" && cpack)
deb=$(ls "$dir"/*.deb)
# What the package is for beyond the programs: the udev rule, both manual pages and the
# completion.
for file in ./usr/lib/udev/rules.d/70-tavrel-cables.rules ./usr/share/man/man1/tavrel.1.gz \
    ./usr/share/man/man1/tavrel-cli.1.gz ./usr/share/bash-completion/completions/tavrel-cli \
    ./usr/share/doc/tavrel/copyright \
    ./usr/share/doc/tavrel/changelog.gz; do
    dpkg-deb -c "$deb" | awk '{print $6}' | grep -qx "$file" || { echo "missing $file" >&2; exit 1; }
done
# The records cannot open without Qt's SQLite driver, which the Qt libraries only recommend.
depends=$(dpkg-deb -f "$deb" Depends)
grep -qx ' *libqt6sql6-sqlite' <<<"${depends//,/$'\n'}" ||
    { echo "the package does not depend on libqt6sql6-sqlite" >&2; exit 1; }
echo "== lintian $deb"
# Errors fail the build; warnings are shown. Being root is no fault of the package.
lintian --fail-on error "$deb"
echo "$deb"
