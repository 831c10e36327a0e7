#!/bin/sh
# Installs the Debian 12 packages that building and testing TARSEL need, when any is
# missing. Safe to run again: it does nothing when everything is there.
set -e
PACKAGES="cmake make g++ libiberty-dev llvm-15-dev llvm-15 libgtest-dev libgmock-dev \
python3-pefile python3-jsonschema clang libclang-rt-14-dev clang-15 libmono-corlib4.5-cil \
mingw-w64-x86-64-dev mingw-w64-i686-dev libssl-dev openssl osslsigncode mono-utils jq parallel"
if [ -n "$TARSEL_EXTRA_PACKAGES" ]; then PACKAGES="$PACKAGES $TARSEL_EXTRA_PACKAGES"; fi

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
