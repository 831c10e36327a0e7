#!/usr/bin/env bash
# Builds the tarsel binaries that the start row of bench/run.sh sets side by side: the ways
# of linking libcrypto that were tried, each a Release build, into DIR/LABEL/ (the binary,
# and the module where there is one, beside it). Prints the --variant arguments for run.sh.
#
#   bench/build-variants.sh [--out DIR] [--jobs N] [--before REV] [--static REV]
#
# The labels:
#   before       the tree before libcrypto was linked in (REV: the parent of the first
#                commit that links libcrypto.a)
#   static       libcrypto.a linked into the program, as it was (REV: the parent of the
#                commit that stopped linking it)
#   static-relr  the same with packed relative relocations (-z pack-relative-relocs)
#   static-gc    the same with -ffunction-sections -fdata-sections and --gc-sections
#   system       this tree, loading the system's libcrypto.so.3 (TARSEL_SYSTEM_LIBCRYPTO)
#   module-rela  this tree, loading tarsel-crypto.so linked without packed relocations
#   module       this tree as configured by default (tarsel-crypto.so, packed relocations)
# Older trees are checked out into temporary worktrees, removed again afterwards.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=$ROOT/bench/build/variants
JOBS=$(nproc)
BEFORE=
STATIC=
while [[ $# -gt 0 ]]; do
    case $1 in
    --out) OUT=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --before) BEFORE=$2; shift 2 ;;
    --static) STATIC=$2; shift 2 ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
cd "$ROOT"
# The commits that added and removed the line linking libcrypto.a into the core library.
LINK_LINE='target_link_libraries(tarsel_core PUBLIC ${CRYPTO_STATIC_LIBRARY})'
if [[ -z $BEFORE ]]; then
    added=$(git log --format=%H --reverse -S"$LINK_LINE" -- CMakeLists.txt | sed -n 1p)
    BEFORE=$added^
fi
if [[ -z $STATIC ]]; then
    removed=$(git log --format=%H -S"$LINK_LINE" -- CMakeLists.txt | sed -n 1p)
    if git show "$removed:CMakeLists.txt" | grep -qF "$LINK_LINE"; then
        STATIC=$removed  # still linked at the newest commit that touched the line
    else
        STATIC=$removed^
    fi
fi
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
TMP=$(mktemp -d)
WORKTREES=()
cleanup() {
    for w in "${WORKTREES[@]}"; do git -C "$ROOT" worktree remove --force "$w" >/dev/null 2>&1 || true; done
    rm -rf "$TMP"
}
trap cleanup EXIT

# build LABEL SOURCE-DIR CMAKE-ARG...: a Release build of the tool, copied to OUT/LABEL.
build() {
    local label=$1 src=$2; shift 2
    local dir=$TMP/build-$label
    echo "building $label" >&2
    cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTARSEL_TESTS=OFF "$@" >"$TMP/$label.log" 2>&1 ||
        { cat "$TMP/$label.log" >&2; exit 1; }
    cmake --build "$dir" -j"$JOBS" --target tarsel >>"$TMP/$label.log" 2>&1 ||
        { tail -30 "$TMP/$label.log" >&2; exit 1; }
    rm -rf "${OUT:?}/$label"
    mkdir -p "$OUT/$label"
    cp "$dir/tarsel" "$OUT/$label/"
    if [[ -f $dir/tarsel-crypto.so ]]; then cp "$dir/tarsel-crypto.so" "$OUT/$label/"; fi
}

# checkout REV: a temporary worktree of REV, in TREE (not in a subshell: cleanup removes
# the worktrees it lists).
checkout() {
    TREE=$TMP/tree-$(git rev-parse --short "$1")
    git worktree add --detach "$TREE" "$1" >/dev/null 2>&1
    WORKTREES+=("$TREE")
}

checkout "$BEFORE"
build before "$TREE"
checkout "$STATIC"
static_tree=$TREE
build static "$static_tree"
build static-relr "$static_tree" -DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,pack-relative-relocs
build static-gc "$static_tree" "-DCMAKE_CXX_FLAGS=-ffunction-sections -fdata-sections" \
    -DCMAKE_EXE_LINKER_FLAGS=-Wl,--gc-sections
build system "$ROOT" -DTARSEL_SYSTEM_LIBCRYPTO=ON
# A cached result of the linker check turns packed relocations off.
build module-rela "$ROOT" -DTARSEL_HAVE_PACKED_RELOCATIONS=OFF
build module "$ROOT"

echo "before: $(git rev-parse --short "$BEFORE"), static: $(git rev-parse --short "$STATIC")" >&2
for label in before static static-relr static-gc system module-rela module; do
    printf -- '--variant %s=%s ' "$label" "$OUT/$label/tarsel"
done
echo
