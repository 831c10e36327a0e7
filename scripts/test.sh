#!/bin/sh
# Installs what is missing, builds TARSEL with its tests and runs them all.
# With --sanitize the build uses AddressSanitizer and UndefinedBehaviorSanitizer.
set -e
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/fetch-real-files.sh"
BUILD="$ROOT/build-tests"
FLAGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo"
if [ "$1" = "--sanitize" ]; then
    BUILD="$ROOT/build-sanitize"
    FLAGS="$FLAGS -DTARSEL_SANITIZE=ON"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
JOBS="$(nproc)"
cmake -S "$ROOT" -B "$BUILD" $FLAGS >/dev/null
cmake --build "$BUILD" -j"$JOBS"
cd "$BUILD" && ctest --output-on-failure -j"$JOBS"
