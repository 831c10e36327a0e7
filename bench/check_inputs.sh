#!/usr/bin/env bash
# Checks that the peers read every generated input without a complaint on standard error.
#
#   bench/check_inputs.sh INPUTS-DIR
#
# GNU objdump prints "symbol table size ... is larger than filesize" once for every short
# import member of an archive, also for import libraries made by llvm-dlltool; those lines
# are counted apart.
set -uo pipefail
dir=${1:?usage: check_inputs.sh INPUTS-DIR}
status=0
check() {  # check FILE COMMAND...
    local f=$1; shift
    local err
    err=$("$@" "$f" 2>&1 >/dev/null)
    local quirk
    quirk=$(grep -c 'symbol table size .* is larger than filesize' <<<"$err")
    local other
    other=$(grep -v 'symbol table size .* is larger than filesize' <<<"$err" | grep -c .)
    printf '%-18s %-48s other errors: %s  import-member quirk: %s\n' "$(basename "$f")" "$*" "$other" "$quirk"
    [[ $other -eq 0 ]] || { status=1; grep -v 'larger than filesize' <<<"$err" | head -3; }
}
for f in "$dir"/*.dll "$dir"/*.exe; do
    check "$f" llvm-readobj-15 --file-headers --sections --coff-exports --coff-debug-directory
    check "$f" x86_64-w64-mingw32-objdump -x
done
for f in "$dir"/*.obj "$dir"/*.lib; do
    check "$f" llvm-readobj-15 --file-headers --sections --symbols --relocs
    check "$f" x86_64-w64-mingw32-objdump -x
done
exit $status
