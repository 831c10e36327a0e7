#!/bin/sh
# Rebuilds the real-toolchain fixtures of this folder. Needs mingw-w64 (gcc-mingw-w64,
# binutils-mingw-w64) and LLVM 15 (llvm-15). The committed outputs are what the tests
# read; CI does not run this script.
set -eu
cd "$(dirname "$0")"

# A GNU-format static library of two objects whose names need the longnames member.
x86_64-w64-mingw32-gcc -O1 -c geometry_area_functions.c -o geometry_area_functions.o
x86_64-w64-mingw32-gcc -O1 -c geometry_perimeter_functions.c -o geometry_perimeter_functions.o
rm -f libgeometry.a
x86_64-w64-mingw32-ar rcsD libgeometry.a geometry_area_functions.o geometry_perimeter_functions.o
rm -f geometry_area_functions.o geometry_perimeter_functions.o

# One i686 object with relocations and symbols.
i686-w64-mingw32-gcc -O1 -c i686_sample.c -o i686_sample.o

# An import library of short import members under long-name references, in the form
# the LLVM 15 tools write it (a GNU-format archive: one linker member, "/\n" names).
llvm-dlltool-15 -m i386:x86-64 -d sampledll.def -l sampledll.lib

# A mingw-w64 import library as the toolchain ships it.
cp /usr/x86_64-w64-mingw32/lib/libversion.a libversion.a

# Libraries for Windows on ARM as llvm-lib writes them: two ARMv7 objects, and an ARM64
# object beside the short import members of an ARM64 import library (llvm-lib takes one
# machine per library).
clang-15 --target=armv7-pc-windows-msvc -O1 -mno-incremental-linker-compatible -c ../arm/unwind.c -o unwind-armv7.obj
clang-15 --target=armv7-pc-windows-msvc -O1 -mno-incremental-linker-compatible -c arm_add.c -o arm_add-armv7.obj
llvm-lib-15 /out:libarmv7.lib unwind-armv7.obj arm_add-armv7.obj
clang-15 --target=aarch64-pc-windows-msvc -O1 -mno-incremental-linker-compatible -c arm_add.c -o arm_add-arm64.obj
llvm-dlltool-15 -m arm64 -d armdll.def -l armdll-arm64.lib
llvm-lib-15 /out:libarm64.lib arm_add-arm64.obj armdll-arm64.lib
rm -f unwind-armv7.obj arm_add-armv7.obj arm_add-arm64.obj armdll-arm64.lib

# One C++ source with COMDAT sections and a weak external, built as a bigobj object by
# mingw-w64 and as ARM64 and ARMv7 objects by clang (the time stamps are cleared, as they
# are for the mingw-w64 object).
x86_64-w64-mingw32-g++ -O1 -Wa,-mbig-obj -c comdat_weak.cpp -o mingw-x64-bigobj.o
clang-15 --target=aarch64-pc-windows-msvc -O1 -c comdat_weak.cpp -o clang-arm64.obj
clang-15 --target=armv7-pc-windows-msvc -O1 -c comdat_weak.cpp -o clang-armv7.obj
printf '\000\000\000\000' | dd of=clang-arm64.obj bs=1 seek=4 conv=notrunc 2>/dev/null
printf '\000\000\000\000' | dd of=clang-armv7.obj bs=1 seek=4 conv=notrunc 2>/dev/null

# An ARM64 import library as llvm-lib writes it: the import descriptor objects, short
# import members and the ARM64 object.
llvm-dlltool-15 -m arm64 -d sampledll.def -l sampledll-arm64.lib
llvm-lib-15 /out:llvmlib-arm64.lib sampledll-arm64.lib clang-arm64.obj
rm -f sampledll-arm64.lib
