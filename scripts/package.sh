#!/bin/sh
# Builds the Debian package of TARSEL (a release build, without the tests) into
# build-package/: build-package/tarsel_<version>_amd64.deb, whose path it prints.
# Installs what is missing first.
set -e
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TARSEL_EXTRA_PACKAGES="dpkg-dev $TARSEL_EXTRA_PACKAGES" "$ROOT/scripts/setup.sh"
BUILD="$ROOT/build-package"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTARSEL_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"${TARSEL_JOBS:-$(nproc)}" >/dev/null
rm -f "$BUILD"/tarsel_*.deb
if ! (cd "$BUILD" && cpack -G DEB >"$BUILD/cpack.log" 2>&1); then
    cat "$BUILD/cpack.log" >&2
    exit 1
fi
ls "$BUILD"/tarsel_*.deb
