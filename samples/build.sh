#!/bin/sh
# Rebuilds the bundled sample from the test sources: the mingw-w64 console program
# (imports, exports, thread-local data, runtime functions, base relocations) with the
# resource script of the resource tests linked in. Needs the mingw-w64 tools; the result is
# committed.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
x86_64-w64-mingw32-windres -O coff -o "$tmp/resources.o" ../tests/data/resources/resources.rc
x86_64-w64-mingw32-gcc -O2 -s -Wl,--no-insert-timestamp -o sample.exe \
    ../tests/data/mingw/hello.c "$tmp/resources.o"
