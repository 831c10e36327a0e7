#!/bin/sh
# Rebuilds the real images of the name-table tests from the sources in this directory.
# Needs mingw-w64 (x86_64 and i686 g++), clang-15, lld-link-15 and llvm-dlltool-15.
# (The sources are named .cc so that the test build, which compiles tests/**/*.cpp, leaves
# them alone.)
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# mingw-w64 DLLs: Itanium-mangled and C exports, a forwarder, imports from KERNEL32.
for target in x86_64 i686; do
    entry=DllEntry
    [ "$target" = i686 ] && entry=_DllEntry@12
    "$target-w64-mingw32-g++" -Os -s -shared -nostdlib -fno-exceptions \
        -fno-asynchronous-unwind-tables -Wl,--entry="$entry" -Wl,--no-insert-timestamp \
        -o "mingw-$target-exports.dll" mingw_exports.cc mingw_exports.def -lkernel32
done

# clang + lld-link in Microsoft mode: decorated C++ exports, a forwarder, imports by name
# and by ordinal, a delay-loaded import. The import libraries are made from .def files.
for target in x86_64 i686; do
    machine=i386:x86-64
    [ "$target" = i686 ] && machine=i386
    llvm-dlltool-15 -m "$machine" -d helper.def -l "$work/helper-$target.lib"
    llvm-dlltool-15 -m "$machine" -d late.def -l "$work/late-$target.lib"
    # lld-link adds the leading underscore of i386 C names itself.
    entry=DllEntry
    [ "$target" = i686 ] && entry=DllEntry@12
    clang-15 --target="$target-pc-windows-msvc" -Os -fno-exceptions -nostdlib -fuse-ld=lld \
        -shared -o "msvc-$target-names.dll" msvc_names.cc \
        "$work/helper-$target.lib" "$work/late-$target.lib" \
        -Wl,/entry:"$entry" -Wl,/delayload:late.dll -Wl,/export:forwarded=helper.helper_value \
        -Wl,/Brepro -Wl,/nodefaultlib -Wl,/implib:"$work/msvc-$target-names.lib"
done
