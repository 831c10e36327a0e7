#!/bin/sh
# Checks that TARSEL installs and uninstalls as a user gets it:
#  1. cmake --install into a temporary prefix: the binary dumps the bundled sample, loads
#     libcrypto for a signed image under --modern, the installed man page renders without
#     a warning, and the installed JSON Schema is the source tree's and the sample's --json
#     document validates against it;
#  2. the Debian package: apt-get installs it, `tarsel` (the signed image too), `man tarsel`
#     and the schema in /usr/share/tarsel work, and apt-get remove takes away every file it
#     installed.
# Needs root (or sudo) for step 2. Stops, non-zero, at the first failure; a package it
# installed is removed again on every way out. Refuses to run when a tarsel package is
# installed already, so that it never replaces or removes one it did not install.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
SAMPLE="$ROOT/samples/sample.exe"
SIGNED="$ROOT/tests/data/authenticode/signed-sha256-pe64.exe"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

TMP="$(mktemp -d)"
INSTALLED_BY_US=0
cleanup() {
    if [ "$INSTALLED_BY_US" -eq 1 ]; then
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq tarsel >/dev/null 2>&1 || true
    fi
    rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "check-install: FAIL: $*" >&2
    exit 1
}

# Runs tarsel ($1) on the sample: exit status 0 and a report that begins as reports do.
check_dump() {
    "$1" "$SAMPLE" >"$TMP/report.txt" 2>"$TMP/report.err" || fail "$1 exited with $?"
    if [ -s "$TMP/report.err" ]; then fail "$1 wrote to standard error: $(cat "$TMP/report.err")"; fi
    head -n 1 "$TMP/report.txt" | grep -q '^Dump of file ' || fail "$1 printed no report"
    echo "ok: $1 dumps the sample ($(wc -l <"$TMP/report.txt") lines)"
}

# Runs tarsel ($1) --modern on a signed image: libcrypto loads and the digest checks out.
check_signature() {
    "$1" --modern "$SIGNED" >"$TMP/signed.txt" 2>"$TMP/signed.err" || fail "$1 --modern exited with $?"
    if [ -s "$TMP/signed.err" ]; then fail "$1 --modern wrote to standard error: $(cat "$TMP/signed.err")"; fi
    grep -q '^    Digest check: *OK$' "$TMP/signed.txt" ||
        fail "$1 --modern read no signature: $(grep -A1 'Authenticode signature:' "$TMP/signed.txt")"
    echo "ok: $1 --modern loads libcrypto and checks the signed image's digest"
}

# The installed JSON Schema ($2) is the source tree's, and tarsel ($1) writes for the sample
# one --json document that validates against it (python3-jsonschema, tests/support/json_check.py).
check_schema() {
    [ -f "$2" ] || fail "no JSON Schema at $2"
    cmp -s "$2" "$ROOT/doc/tarsel-report.schema.json" || fail "$2 differs from doc/tarsel-report.schema.json"
    "$1" --json -A --modern "$SAMPLE" >"$TMP/report.jsonl" 2>"$TMP/report.err" || fail "$1 --json exited with $?"
    if [ -s "$TMP/report.err" ]; then fail "$1 --json wrote to standard error: $(cat "$TMP/report.err")"; fi
    [ "$(wc -l <"$TMP/report.jsonl")" -eq 1 ] || fail "$1 --json did not write one line for one file"
    problems="$(/usr/bin/python3 "$ROOT/tests/support/json_check.py" "$TMP/report.jsonl" "$2" 2>&1)" ||
        fail "the --json document does not validate against $2: $problems"
    echo "ok: $2 is installed and the sample's --json document validates against it"
}

# Renders a man page (the arguments of man) with every warning on: some text, no warning.
check_man() {
    env -u MANPATH LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 "$@" >"$TMP/man.txt" 2>"$TMP/man.err" ||
        fail "man $* exited with $?: $(cat "$TMP/man.err")"
    if [ -s "$TMP/man.err" ]; then fail "man $* warned: $(cat "$TMP/man.err")"; fi
    grep -q 'tarsel' "$TMP/man.txt" || fail "man $* rendered nothing"
    echo "ok: man $* renders without warnings"
}

TARSEL_EXTRA_PACKAGES="dpkg-dev man-db groff-base ${TARSEL_EXTRA_PACKAGES:-}" \
    "$ROOT/scripts/setup.sh"
DEB="$("$ROOT/scripts/package.sh" | tail -n 1)"
[ -f "$DEB" ] || fail "no package was built"
echo "ok: built $DEB"
# The demanglers and the C++ run-time are linked statically, and libcrypto.a into the
# package's own module: the package needs libc only.
depends="$(dpkg-deb -f "$DEB" Depends)"
for dep in $(echo "$depends" | tr ',' '\n' | sed 's/(.*)//; s/ //g'); do
    case "$dep" in
        libc6) ;;
        *) fail "unexpected run-time dependency $dep (Depends: $depends)" ;;
    esac
done
echo "ok: Depends: $depends"

# 1. Into a temporary prefix. The prefix is readable by all: man-db may read the page as
# its own user.
PREFIX="$TMP/prefix"
mkdir -p "$PREFIX"
chmod 755 "$TMP"
cmake --install "$ROOT/build-package" --prefix "$PREFIX" >/dev/null
check_dump "$PREFIX/bin/tarsel"
check_signature "$PREFIX/bin/tarsel"
set -- "$PREFIX"/share/man/man1/tarsel.1*
[ -f "$1" ] || fail "no man page under $PREFIX/share/man/man1"
check_man -l "$1"
check_schema "$PREFIX/bin/tarsel" "$PREFIX/share/tarsel/tarsel-report.schema.json"

# 2. The Debian package.
if dpkg-query -W -f='${Status}' tarsel 2>/dev/null | grep -q 'install ok installed'; then
    fail "a tarsel package is installed already; remove it first (apt-get remove tarsel)"
fi
if [ -e /usr/bin/tarsel ]; then fail "/usr/bin/tarsel exists and belongs to no tarsel package"; fi
INSTALLED_BY_US=1
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$DEB" >"$TMP/apt.log" 2>&1 ||
    fail "apt-get install failed: $(cat "$TMP/apt.log")"
dpkg-query -L tarsel >"$TMP/files.txt"
[ "$(command -v tarsel)" = /usr/bin/tarsel ] || fail "tarsel is not /usr/bin/tarsel on PATH"
check_dump tarsel
check_signature tarsel
check_man tarsel
[ "$(env -u MANPATH man -w tarsel)" = /usr/share/man/man1/tarsel.1.gz ] ||
    fail "man tarsel does not find /usr/share/man/man1/tarsel.1.gz"
check_schema tarsel /usr/share/tarsel/tarsel-report.schema.json

DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq tarsel >"$TMP/apt.log" 2>&1 ||
    fail "apt-get remove failed: $(cat "$TMP/apt.log")"
INSTALLED_BY_US=0
left=""
while IFS= read -r path; do
    # Directories such as /usr/bin are shared with other packages and stay.
    if [ -e "$path" ] && [ ! -d "$path" ]; then left="$left $path"; fi
done <"$TMP/files.txt"
[ -z "$left" ] || fail "files left after apt-get remove:$left"
for path in /usr/bin/tarsel /usr/share/man/man1/tarsel.1.gz /usr/share/tarsel/tarsel-report.schema.json; do
    if [ -e "$path" ]; then fail "$path is still there after apt-get remove"; fi
done
echo "ok: apt-get remove left none of the files that dpkg -L listed"
echo "check-install: all checks passed"
