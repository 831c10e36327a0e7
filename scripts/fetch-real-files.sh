#!/bin/sh
# Fetches the Debian packages whose Windows binaries the real-file tests read, and unpacks
# each one under build-real/NAME/ with dpkg-deb -x. Nothing is installed: several of them
# are boot loaders, whose installation would change the machine's boot set-up.
# A package that cannot be fetched is left out; the tests that need it say so and skip.
# Safe to run again: a package already unpacked is not fetched again.
# A line NAME:ARCH fetches the package of another architecture (arm64 boot loaders on an
# amd64 machine): that architecture is added to dpkg's list (so that apt can download its
# packages; nothing of it is installed) and the package is unpacked into build-real/NAME/
# beside the native one.
set -u
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DEST="${TARSEL_REAL_DIR:-$ROOT/build-real}"
LIST="$ROOT/tests/data/real-packages.txt"
mkdir -p "$DEST/debs"

updated=""
for entry in $(grep -v '^#' "$LIST"); do
    pkg="${entry%%:*}"
    arch=""
    [ "$entry" != "$pkg" ] && arch="${entry#*:}"
    marker="$DEST/$pkg/.unpacked${arch:+-$arch}"
    [ -f "$marker" ] && continue
    if [ -n "$arch" ] && [ "$arch" != "$(dpkg --print-architecture)" ] &&
        ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        if ! dpkg --add-architecture "$arch" 2>/dev/null; then
            echo "fetch-real-files: $entry needs dpkg --add-architecture $arch (as root); its tests will skip" >&2
            continue
        fi
        updated=""
    fi
    if [ -z "$updated" ] && ! apt-cache show "$entry" >/dev/null 2>&1; then
        apt-get update -qq >/dev/null 2>&1 || true
        updated=yes
    fi
    rm -f "$DEST/debs/${pkg}_"*.deb
    if ! (cd "$DEST/debs" && apt-get download -qq "$entry" >/dev/null 2>&1); then
        echo "fetch-real-files: $entry could not be fetched; its tests will skip" >&2
        continue
    fi
    # A package of another architecture joins the native one's folder.
    [ -z "$arch" ] && rm -rf "$DEST/$pkg"
    for deb in "$DEST/debs/${pkg}_"*.deb; do
        dpkg-deb -x "$deb" "$DEST/$pkg" && touch "$DEST/$pkg/.unpacked" "$marker"
    done
    rm -f "$DEST/debs/${pkg}_"*.deb
done

# npm packages: `npm pack` fetches the tarball without running any of its scripts.
NPMLIST="$ROOT/tests/data/real-npm-packages.txt"
if command -v npm >/dev/null 2>&1; then
    mkdir -p "$DEST/npm/tarballs"
    for entry in $(grep -v '^#' "$NPMLIST"); do
        name="$(echo "${entry%@*}" | tr '/@' '__')"
        [ -f "$DEST/npm/$name/.unpacked" ] && continue
        rm -rf "$DEST/npm/tarballs/"* "$DEST/npm/$name"
        if ! tarball="$(cd "$DEST/npm/tarballs" && npm pack --silent "$entry" 2>/dev/null | tail -1)" ||
            [ ! -f "$DEST/npm/tarballs/$tarball" ]; then
            echo "fetch-real-files: $entry could not be fetched; its tests will skip" >&2
            continue
        fi
        mkdir -p "$DEST/npm/$name"
        tar -xzf "$DEST/npm/tarballs/$tarball" -C "$DEST/npm/$name" --no-same-owner &&
            touch "$DEST/npm/$name/.unpacked"
        rm -f "$DEST/npm/tarballs/$tarball"
    done
else
    echo "fetch-real-files: npm is not installed; the tests of npm packages' files will skip" >&2
fi
exit 0
