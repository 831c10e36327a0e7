#!/bin/sh
# Rebuilds tiny.exe: clang-15 for the x64 MSVC target, linked by lld-link-15 with /DEBUG.
# The program database is written to a scratch directory and not kept. /Brepro makes the
# time stamps and the PDB signature a hash of the contents, so rebuilding here with the
# same tools gives the same bytes (the linker records its working directory, so a copy
# built elsewhere differs in its signature and time stamps).
set -e
cd "$(dirname "$0")"
rm -rf build.tmp
mkdir build.tmp
clang-15 --target=x86_64-pc-windows-msvc -O1 -g -gcodeview -fdebug-compilation-dir=. \
    -c -o build.tmp/tiny.obj tiny.c
lld-link-15 /nodefaultlib /entry:entry /subsystem:console /debug /Brepro \
    /pdb:build.tmp/tiny.pdb /pdbaltpath:tiny.pdb /pdbsourcepath:/src \
    /out:build.tmp/tiny.exe build.tmp/tiny.obj
cp build.tmp/tiny.exe tiny.exe
rm -rf build.tmp
