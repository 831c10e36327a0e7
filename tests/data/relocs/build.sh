#!/bin/sh
# Rebuilds the relocation fixtures of this folder with clang-15 and lld-link-15 (llvm-15,
# clang-15, lld-15): for x64, ARM64 and ARMv7 (Thumb-2), one object with relocations of many
# types (clang-<arch>-relocs.obj) and one DLL linked from it and helper.c with the usual
# security flags (lld-<arch>-relocs.dll). /Brepro makes the time stamps a hash of the
# contents, so a rebuild with the same tools gives the same bytes. CI does not run this.
set -e
cd "$(dirname "$0")"
rm -rf build.tmp
mkdir build.tmp
for arch in x64:x86_64 arm64:aarch64 armv7:armv7; do
    name=${arch%%:*}
    target=${arch#*:}-pc-windows-msvc
    clang-15 --target=$target -O1 -c -o clang-$name-relocs.obj relocs.c
    clang-15 --target=$target -O1 -c -o build.tmp/helper-$name.obj helper.c
    lld-link-15 /dll /nodefaultlib /noentry /Brepro /dynamicbase /nxcompat /guard:cf \
        /out:lld-$name-relocs.dll clang-$name-relocs.obj build.tmp/helper-$name.obj
    rm -f lld-$name-relocs.lib
done
rm -rf build.tmp
