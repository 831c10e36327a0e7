#!/bin/sh
# Checks that every include between the folders of src/ runs downwards, and that only the
# text renderer writes report text. The folders from the bottom up; each may include its
# own headers and those of the folders below it:
#   report  common  names  coff  resources  debuginfo  image  driver
# The text renderer is src/report/text_*: no other file includes its output header or calls
# its printing functions (dumpers tell a Report what they found).
# Prints each include that runs upwards (or names a folder not in the list) and each file
# outside the renderer that prints, and exits 1 when there is one.
# Usage: scripts/check-layering.sh [SOURCE-DIR]
set -e
ROOT="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
LAYERS="report common names coff resources debuginfo image driver"
found="$(mktemp)"
trap 'rm -f "$found"' EXIT

rank() {
    n=0
    for l in $LAYERS; do
        [ "$l" = "$1" ] && { echo "$n"; return; }
        n=$((n + 1))
    done
    echo ""
}

cd "$ROOT"
status=0
for dir in src/*/; do
    from="$(basename "$dir")"
    fromRank="$(rank "$from")"
    if [ -z "$fromRank" ]; then
        echo "src/$from: a folder the layering does not place" >&2
        status=1
        continue
    fi
    # Every quoted or angled include of a src/ folder, as FILE:LINE:FOLDER, one a line.
    grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][a-z_]+/' "$dir" |
        sed -nE 's/^(.+:[0-9]+):[[:space:]]*#.*include[[:space:]]*["<]([a-z_]+)\/.*/\1:\2/p' \
        >"$found" || true
    while IFS= read -r entry; do
        to="${entry##*:}"
        [ -d "src/$to" ] || continue  # a system header such as <sys/mman.h>
        toRank="$(rank "$to")"
        if [ -z "$toRank" ] || [ "$toRank" -gt "$fromRank" ]; then
            echo "${entry%:*}: src/$from includes src/$to, which lies above it" >&2
            status=1
        fi
    done <"$found"
done
# The text renderer's output functions, called or included anywhere else.
PRINTERS='(^|[^A-Za-z0-9_.>:])(Print|PrintV|PrintLabelLine|PrintText|PrintLine|PrintTruncated|MarkReportIncomplete)[[:space:]]*\('
grep -rnE "$PRINTERS|#[[:space:]]*include[[:space:]]*\"report/text_output\.h\"" src \
    --include='*.cpp' --include='*.h' | grep -v '^src/report/text_' >"$found" || true
while IFS= read -r entry; do
    # FILE:LINE:TEXT; the text may hold backslashes and colons, so it is not echoed.
    rest="${entry#*:}"
    printf '%s:%s: writes report text outside the text renderer\n' "${entry%%:*}" "${rest%%:*}" >&2
    status=1
done <"$found"
exit $status
