#!/bin/sh
# Gathers the fuzzer's seed corpus into a directory (emptied first):
#   fuzz/make_corpus.sh OUTDIR [TESTS_BINARY]
# Seeds come from three places: every file under tests/data, every input that a golden
# test dumps (the test binary writes them out when TARSEL_DUMP_FIXTURES names a directory)
# and a few small objects, archives and DLLs of the mingw-w64 toolchains when they are
# installed. Each seed is written four times, behind the switch bytes 0x00 (no switch),
# 0x01 (-A), 0x0F (-A -D -d --json) and 0x81 (-A --modern); see tests/support/switch_byte.h.
# TESTS_BINARY defaults to build-tests/tarsel_tests, which is built when it is missing.
set -e
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="${1:?usage: fuzz/make_corpus.sh OUTDIR [TESTS_BINARY]}"
TESTS="${2:-$ROOT/build-tests/tarsel_tests}"
MAX_SEED=262144  # bytes; larger files only slow the fuzzer down

if [ ! -x "$TESTS" ]; then
    cmake -S "$ROOT" -B "$ROOT/build-tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_TESTS=ON \
        -DTARSEL_WERROR=ON >/dev/null
    cmake --build "$ROOT/build-tests" -j"${TARSEL_JOBS:-$(nproc)}" --target tarsel_tests >/dev/null
    TESTS="$ROOT/build-tests/tarsel_tests"
fi

RAW="$(mktemp -d)"
trap 'rm -rf "$RAW"' EXIT
mkdir -p "$RAW/data" "$RAW/fixtures" "$RAW/mingw"

# True when the file begins like an image, debug file, object or archive (its sources and
# build scripts do not).
known_kind() {
    magic="$(head -c 2 "$1" | od -An -tx1 | tr -d ' \n')"
    case "$magic" in
        4d5a | 4449 | 4c01 | 6486 | 8401 | 0002) return 0 ;;
    esac
    [ "$(head -c 8 "$1")" = "!<arch>" ]  # the shell drops the trailing newline
}

# 1. The real binaries committed as test data.
if [ -d "$ROOT/tests/data" ]; then
    find "$ROOT/tests/data" -type f | LC_ALL=C sort | while read -r f; do
        known_kind "$f" || continue
        rel="${f#"$ROOT/tests/data/"}"
        cp "$f" "$RAW/data/$(printf '%s' "$rel" | tr '/' '_')"
    done
fi

# 2. The builder fixtures of the golden tests and the sample inputs of the damaged-file
#    tests. The tests that only damage the real fixtures (collected above) or exercise the
#    runner are left out: they dump nothing new.
TARSEL_DUMP_FIXTURES="$RAW/fixtures" TZ=UTC "$TESTS" \
    --gtest_filter='-DamagedFiles.RealFixtures:HostileRunner.*:Regressions.*' >/dev/null 2>&1 || true

# 3. Toolchain files: small objects, static and import libraries, DLLs, both widths.
for dir in /usr/x86_64-w64-mingw32/lib /usr/i686-w64-mingw32/lib; do
    [ -d "$dir" ] || continue
    arch="$(basename "$(dirname "$dir")")"
    for name in crtbegin.o crtend.o binmode.o CRT_glob.o libm.a libmoldname.a libntoc.a \
                libversion.a libwinpthread.dll.a zlib1.dll; do
        [ -f "$dir/$name" ] && cp "$dir/$name" "$RAW/mingw/$arch-$name"
    done
done

rm -rf "$OUT"
mkdir -p "$OUT"
count=0
for f in "$RAW"/data/* "$RAW"/fixtures/* "$RAW"/mingw/*; do
    [ -f "$f" ] || continue
    size=$(wc -c <"$f")
    [ "$size" -gt 0 ] && [ "$size" -le "$MAX_SEED" ] || continue
    origin="$(basename "$(dirname "$f")")"
    base="$origin-$(basename "$f")"
    for switch in 00 01 0F 81; do
        { printf "\\$(printf '%03o' "0x$switch")"; cat "$f"; } >"$OUT/$base.$switch"
    done
    count=$((count + 1))
done
echo "$count seeds (x4 switch bytes) in $OUT"
