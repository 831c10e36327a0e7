#!/bin/sh
# Rebuilds the real-toolchain images used by the image tests (tests/image/real_images_test.cpp).
# Needs clang-15, lld-link-15 and the mingw-w64 gcc cross compilers (Debian 12: clang-15,
# lld-15, gcc-mingw-w64). The results are committed so that the tests need none of them.
set -e
cd "$(dirname "$0")"

clang-15 --target=x86_64-pc-windows-msvc -O1 -c loadcfg.c -o loadcfg.obj
lld-link-15 /entry:entry /subsystem:console /nodefaultlib /timestamp:0 \
    /out:clang-x64-loadcfg.exe loadcfg.obj
rm -f loadcfg.obj

x86_64-w64-mingw32-gcc -O1 -s -Wl,--no-insert-timestamp -o mingw-x64-tls.exe tls.c
i686-w64-mingw32-gcc -O1 -s -Wl,--no-insert-timestamp -o mingw-x86-tls.exe tls.c

# Signed EFI images as Debian ships them (package shim-signed), copied unchanged.
if [ -d /usr/lib/shim ]; then
    cp /usr/lib/shim/shimx64.efi.signed /usr/lib/shim/fbx64.efi.signed .
fi
