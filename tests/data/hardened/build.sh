#!/bin/sh
# Rebuilds the hardened real-toolchain images used by the image tests: clang-15 and
# lld-link-15 images for x64, i386, ARM64 and ARMv7 with Control Flow Guard, a PDB and (on
# x64 and i386) the CET shadow-stack mark, and mingw-w64 images with a build id.
# Needs clang-15, lld-15 and gcc-mingw-w64 (Debian 12). The results are committed so that
# the tests need none of them.
set -e
cd "$(dirname "$0")"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

build() {  # target machine output [extra linker switches]
    target=$1 machine=$2 out=$3
    shift 3
    clang-15 --target="$target" -O1 -Xclang -cfguard -c hardened.c -o "$TMP/hardened.obj"
    clang-15 --target="$target" -c loadcfg.S -o "$TMP/loadcfg.obj"
    lld-link-15 /machine:"$machine" /entry:entry /subsystem:console /nodefaultlib \
        /guard:cf /debug /pdb:"$TMP/${out%.exe}.pdb" /pdbaltpath:%_PDB% /timestamp:0 \
        /dynamicbase /highentropyva "$@" /out:"$out" "$TMP/hardened.obj" "$TMP/loadcfg.obj"
}

build x86_64-pc-windows-msvc x64 clang-x64-hardened.exe /cetcompat
build i686-pc-windows-msvc x86 clang-x86-hardened.exe /cetcompat /safeseh
build aarch64-pc-windows-msvc arm64 clang-arm64-hardened.exe
build thumbv7-pc-windows-msvc arm clang-armv7-hardened.exe

# GNU ld writes its build id as a CodeView entry without a PDB name.
x86_64-w64-mingw32-gcc -O1 -s -Wl,--build-id -Wl,--no-insert-timestamp \
    -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va -o mingw-x64-buildid.exe hello.c
i686-w64-mingw32-gcc -O1 -s -Wl,--build-id -Wl,--no-insert-timestamp \
    -Wl,--dynamicbase -Wl,--nxcompat -o mingw-x86-buildid.exe hello.c
