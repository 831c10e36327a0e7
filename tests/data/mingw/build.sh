#!/bin/sh
# Rebuilds the mingw-w64 sample images from hello.c (needs gcc-mingw-w64-x86-64 and
# gcc-mingw-w64-i686). The built files are committed, so the tests need no cross compiler.
set -e
cd "$(dirname "$0")"
x86_64-w64-mingw32-gcc -O2 -s -Wl,--no-insert-timestamp -o mingw-x64-exe.exe hello.c
i686-w64-mingw32-gcc -O2 -s -Wl,--no-insert-timestamp -o mingw-i686-exe.exe hello.c
# A small image without the C runtime whose COFF symbol table and long section names GNU ld
# keeps (no COFF debug entry).
x86_64-w64-mingw32-gcc -O1 -g -nostdlib -e start -Wl,--no-insert-timestamp -o mingw-x64-symbols.exe symbols.c
