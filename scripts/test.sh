#!/bin/sh
# Installs what is missing, builds TARSEL with its tests and runs them all. Warnings are
# errors in these builds.
#   --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/)
#   --release   the Release build (-O3) instead of RelWithDebInfo (build-release/)
#   --clang     clang 15 instead of g++ (build-clang/; with --release, build-clang-release/)
# TARSEL_JOBS sets the number of parallel jobs (default: all processors).
set -e
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/fetch-real-files.sh"
NAME="build-tests"
TYPE="RelWithDebInfo"
CLANG=""
FLAGS="-DTARSEL_TESTS=ON -DTARSEL_WERROR=ON"
for arg in "$@"; do
    case "$arg" in
        --sanitize)
            NAME="build-sanitize"
            FLAGS="$FLAGS -DTARSEL_SANITIZE=ON"
            export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
            export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
            ;;
        --release)
            TYPE="Release"
            ;;
        --clang)
            CLANG=yes
            FLAGS="$FLAGS -DCMAKE_CXX_COMPILER=clang++-15 -DCMAKE_C_COMPILER=clang-15"
            ;;
        *)
            echo "usage: scripts/test.sh [--sanitize] [--release] [--clang]" >&2
            exit 2
            ;;
    esac
done
if [ -n "$CLANG" ]; then NAME="${NAME%-tests}-clang"; fi
if [ "$TYPE" = Release ]; then NAME="${NAME%-tests}-release"; fi
BUILD="$ROOT/$NAME"
JOBS="${TARSEL_JOBS:-$(nproc)}"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE="$TYPE" $FLAGS >/dev/null
cmake --build "$BUILD" -j"$JOBS"
cd "$BUILD" && ctest --output-on-failure -j"$JOBS"
