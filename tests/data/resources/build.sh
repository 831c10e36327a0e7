#!/bin/sh
# Rebuilds mingw-x64-resources.exe from resources.rc and start.c (needs the mingw-w64 tools).
# The result is committed, so the tests need no cross compiler.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
x86_64-w64-mingw32-windres -O coff -o "$tmp/resources.o" resources.rc
x86_64-w64-mingw32-gcc -Os -s -nostdlib -Wl,--entry=start -Wl,--subsystem,windows \
    -Wl,--no-insert-timestamp -o mingw-x64-resources.exe start.c "$tmp/resources.o"
