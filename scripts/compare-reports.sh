#!/bin/sh
# Compares the reports of two builds of the tool, file by file, under several switch sets:
# every fixture under tests/data and samples/, and every real file fetched into build-real/.
# The exit status under --strict is compared too. Prints each file and switch set whose reports differ, then a count, and exits 1 on a
# difference. Usage: scripts/compare-reports.sh OLD-TARSEL NEW-TARSEL [SWITCH-SET...]
# Each switch set is one argument (default: "" "-A" "-A --modern" "-SBPLR --modern -D" "-H").
set -u
[ $# -ge 2 ] || { echo "usage: $0 OLD NEW [SWITCHES...]" >&2; exit 2; }
OLD="$1"
NEW="$2"
shift 2
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
LIST="$(mktemp)"
trap 'rm -f "$LIST"' EXIT
{
    find "$ROOT/tests/data" "$ROOT/samples" -type f ! -name '*.txt' ! -name '*.c' ! -name '*.cpp' \
        ! -name '*.sh' ! -name '*.md' ! -name '*.def' ! -name '*.rc' ! -name '*.py'
    if [ -d "$ROOT/build-real" ]; then
        # -H: build-real may be a link to the folder of another checkout.
        find -H "$ROOT/build-real" -type f -size +0 \( -iname '*.exe' -o -iname '*.dll' -o -iname '*.efi' \
            -o -iname '*.sys' -o -iname '*.lib' -o -iname '*.a' -o -iname '*.obj' -o -iname '*.o' \
            -o -iname '*.ocx' -o -iname '*.drv' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.tlb' \
            -o -iname '*.node' -o -iname '*.signed' -o -iname '*.efi.signed' -o -iname '*.pxe' -o -iname '*.stub' \)
    fi
} | sort >"$LIST"
[ $# -gt 0 ] || set -- "" "-A" "-A --modern" "-SBPLR --modern -D" "-H"
export OLD NEW
files=$(wc -l <"$LIST")
status=0
for switches in "$@"; do
    export SWITCHES="$switches"
    diffs=$(tr '\n' '\0' <"$LIST" | xargs -0 -P "$(nproc)" -n 16 sh -c '
        for f in "$@"; do
            a=$( (TZ=UTC "$OLD" --strict $SWITCHES "$f" 2>&1; echo "status $?") | cksum)
            b=$( (TZ=UTC "$NEW" --strict $SWITCHES "$f" 2>&1; echo "status $?") | cksum)
            [ "$a" = "$b" ] || echo "differs [$SWITCHES]: $f"
        done' sh)
    [ -n "$diffs" ] && { echo "$diffs"; status=1; }
    echo "switches [$switches]: $files files compared, $(printf '%s' "$diffs" | grep -c differs) differ"
done
exit $status
