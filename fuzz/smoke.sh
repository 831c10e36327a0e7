#!/bin/sh
# A short fuzzing run with a fixed seed, for continuous integration: builds the fuzz target
# (clang, sanitizers), gathers the seed corpus, and runs a fixed number of inputs from it.
# Exits non-zero on any crash, sanitizer report, leak, timeout or memory blow-up; the input
# that caused it is saved under fuzz/crashes/.
#   fuzz/smoke.sh [RUNS]      (default 20000)
set -e
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
RUNS="${1:-20000}"
BUILD="$ROOT/build-fuzz"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_FUZZ=ON -DTARSEL_TESTS=OFF -DTARSEL_WERROR=ON >/dev/null
cmake --build "$BUILD" -j"${TARSEL_JOBS:-$(nproc)}" --target tarsel_fuzz >/dev/null
"$ROOT/fuzz/make_corpus.sh" "$BUILD/seeds"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$ROOT/fuzz/crashes"
status=0
"$BUILD/tarsel_fuzz" -runs="$RUNS" -seed=1 -timeout=1 -rss_limit_mb=512 -max_len=262144 \
    -dict="$ROOT/fuzz/tarsel.dict" -artifact_prefix="$ROOT/fuzz/crashes/" \
    -print_final_stats=1 "$WORK" "$BUILD/seeds" >"$WORK/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    cat "$WORK/log" >&2
    echo "fuzz smoke run failed (status $status); reproducer under fuzz/crashes/" >&2
    exit 1
fi
grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' "$WORK/log" || true
echo "fuzz smoke run: $RUNS runs, no findings"
