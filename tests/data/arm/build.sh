#!/bin/sh
# Rebuilds the ARM64 and ARMv7 images read by the runtime function tests
# (tests/image/real_arm_images_test.cpp). Needs clang-15 and lld-link-15 (Debian 12: clang-15,
# lld-15). The results are committed so that the tests need neither.
set -e
cd "$(dirname "$0")"

for target in aarch64:arm64 armv7:armv7; do
    triple="${target%%:*}-pc-windows-msvc"
    name="${target##*:}"
    clang-15 --target="$triple" -O1 -fno-stack-protector -c unwind.c -o "unwind-$name.obj"
    lld-link-15 /entry:entry /subsystem:console /nodefaultlib /timestamp:0 \
        /out:"clang-$name-unwind.exe" "unwind-$name.obj"
    rm -f "unwind-$name.obj"
done
