#!/bin/sh
# Rebuilds the resource fixtures (needs the mingw-w64 tools): mingw-x64-resources.exe from
# resources.rc, and mingw-x64-modern.exe and the PE32 mingw-x86-modern.exe from modern.rc
# with the message tables that windmc makes from messages.mc (once as UTF-16, once as ANSI). The results are committed, so the
# tests need no cross compiler.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
link() {
    ${CC:-x86_64-w64-mingw32-gcc} -Os -s -nostdlib -Wl,--entry=${ENTRY:-start} -Wl,--subsystem,windows \
        -Wl,--no-insert-timestamp -o "$1" start.c "$2"
}
x86_64-w64-mingw32-windres -O coff -o "$tmp/resources.o" resources.rc
link mingw-x64-resources.exe "$tmp/resources.o"

mkdir "$tmp/mc"
x86_64-w64-mingw32-windmc -U -h "$tmp/mc" -r "$tmp/mc" messages.mc
cp "$tmp/mc/MSG00409.bin" "$tmp/messages-utf16.bin"
x86_64-w64-mingw32-windmc -A -h "$tmp/mc" -r "$tmp/mc" messages.mc
cp "$tmp/mc/MSG00409.bin" "$tmp/messages-ansi.bin"
x86_64-w64-mingw32-windres -O coff -I "$tmp" -o "$tmp/modern.o" modern.rc
link mingw-x64-modern.exe "$tmp/modern.o"
i686-w64-mingw32-windres -O coff -I "$tmp" -o "$tmp/modern32.o" modern.rc
CC=i686-w64-mingw32-gcc ENTRY=_start link mingw-x86-modern.exe "$tmp/modern32.o"
