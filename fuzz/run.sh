#!/bin/sh
# A longer fuzzing campaign: several libFuzzer workers (fork mode) sharing one corpus.
#   fuzz/run.sh [-t SECONDS | -c CPU_SECONDS] [-j JOBS]
# -t: wall-clock time (default 600); -c: CPU time, spread over the jobs; -j: parallel
# workers (default: the number of processors). The corpus grows in fuzz/corpus/ from one
# campaign to the next; crashes, leaks, timeouts (over 1 s) and memory blow-ups (over
# 512 MB) are saved under fuzz/crashes/, and the campaign goes on after each. Exits 1 when
# new findings were saved. Both directories are ignored by git.
set -e
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SECONDS_WALL=600
CPU=""
JOBS="$(nproc)"
while getopts "t:c:j:" opt; do
    case "$opt" in
        t) SECONDS_WALL="$OPTARG" ;;
        c) CPU="$OPTARG" ;;
        j) JOBS="$OPTARG" ;;
        *) echo "usage: fuzz/run.sh [-t SECONDS | -c CPU_SECONDS] [-j JOBS]" >&2; exit 2 ;;
    esac
done
[ -n "$CPU" ] && SECONDS_WALL=$(( (CPU + JOBS - 1) / JOBS ))
BUILD="$ROOT/build-fuzz"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARSEL_FUZZ=ON -DTARSEL_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target tarsel_fuzz >/dev/null
"$ROOT/fuzz/make_corpus.sh" "$BUILD/seeds"

mkdir -p "$ROOT/fuzz/corpus" "$ROOT/fuzz/crashes"
before=$(ls "$ROOT/fuzz/crashes" | wc -l)
echo "fuzzing for $SECONDS_WALL s with $JOBS jobs; log in $BUILD/fuzz.log"
"$BUILD/tarsel_fuzz" -fork="$JOBS" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$SECONDS_WALL" -timeout=1 -rss_limit_mb=512 -max_len=262144 \
    -dict="$ROOT/fuzz/tarsel.dict" -artifact_prefix="$ROOT/fuzz/crashes/" \
    -print_final_stats=1 "$ROOT/fuzz/corpus" "$BUILD/seeds" >"$BUILD/fuzz.log" 2>&1 || true
tail -n 3 "$BUILD/fuzz.log"
after=$(ls "$ROOT/fuzz/crashes" | wc -l)
if [ "$after" -gt "$before" ]; then
    echo "$((after - before)) new findings in fuzz/crashes/:"
    ls -t "$ROOT/fuzz/crashes" | head -n "$((after - before))"
    exit 1
fi
echo "no new findings"
