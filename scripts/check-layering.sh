#!/bin/sh
# Checks that every include between the folders of src/ runs downwards. The folders from
# the bottom up; each may include its own headers and those of the folders below it:
#   common  names  coff  resources  debuginfo  image  driver
# Prints each include that runs upwards (or names a folder not in the list) and exits 1
# when there is one. Usage: scripts/check-layering.sh [SOURCE-DIR]
set -e
ROOT="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
LAYERS="common names coff resources debuginfo image driver"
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
exit $status
