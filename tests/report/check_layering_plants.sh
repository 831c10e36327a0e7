#!/bin/sh
# The layering check finds what it is there to find: in a copy of src/, a dumper file given a
# call of the text output and a file given an include that runs upwards are each named, with
# the line planted, and the check fails. The copy is checked before the plant too, so that a
# line named could only come from the plant (files not yet clean elsewhere in the tree do not
# matter).
# Usage: tests/report/check_layering_plants.sh SOURCE-ROOT
set -u
ROOT="${1:?usage: $0 SOURCE-ROOT}"
CHECK="$ROOT/scripts/check-layering.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# plant FILE LINE-TEXT MESSAGE: appends LINE-TEXT to FILE (relative to the root) in a fresh
# copy of src/, and expects the check to exit 1 and to print "FILE:LINE: MESSAGE" for it.
plant() {
    file="$1"
    text="$2"
    message="$3"
    copy="$work/copy"
    rm -rf "$copy"
    mkdir -p "$copy"
    cp -R "$ROOT/src" "$copy/src" || { fail "cannot copy $ROOT/src"; return; }
    [ -f "$copy/$file" ] || { fail "$file: no such file to plant in"; return; }
    line=$(($(wc -l <"$copy/$file") + 1))
    expected="$file:$line: $message"

    sh "$CHECK" "$copy" >"$work/before" 2>&1
    if grep -qF "$expected" "$work/before"; then
        fail "$expected named before anything was planted"
        return
    fi

    printf '%s\n' "$text" >>"$copy/$file"
    sh "$CHECK" "$copy" >"$work/after" 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "$file: the check exits $status with '$text' planted, not 1"
    grep -qF "$expected" "$work/after" ||
        { fail "the check does not name the plant: expected '$expected' in:"; cat "$work/after" >&2; }
}

plant src/common/hex_dump.cpp 'void Planted() { Print("x\n"); }' \
    "writes report text outside the text renderer"
plant src/common/section_table.cpp '#include "report/text_output.h"' \
    "writes report text outside the text renderer"
plant src/common/section_table.cpp '#include "image/print_image.h"' \
    "src/common includes src/image, which lies above it"

[ "$failures" -eq 0 ] || exit 1
echo "every plant named"
