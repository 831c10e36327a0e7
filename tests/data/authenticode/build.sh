#!/bin/sh
# Rebuilds the signed images of the Authenticode tests (tests/image/authenticode_test.cpp)
# from the two mingw-w64 programs in ../mingw, with a throwaway CA, signer and time-stamping
# key made here and thrown away afterwards. Needs openssl and osslsigncode. The results are
# committed so that the tests need neither; after a rebuild, review and rewrite the golden
# reports (tests/golden/image/authenticode_*.txt): the keys, serials and signatures change.
set -e
cd "$(dirname "$0")"
KEYS="$(mktemp -d)"
trap 'rm -rf "$KEYS"' EXIT

# A CA, a code-signing certificate it issues, and a time-stamping certificate.
openssl req -x509 -newkey rsa:2048 -nodes -days 36500 -sha256 \
    -subj "/C=ZZ/O=TARSEL tests/CN=TARSEL Test CA" \
    -keyout "$KEYS/ca.key" -out "$KEYS/ca.pem" 2>/dev/null
issue() {  # NAME SUBJECT EXTENSIONS
    openssl req -newkey rsa:2048 -nodes -subj "$2" \
        -keyout "$KEYS/$1.key" -out "$KEYS/$1.csr" 2>/dev/null
    printf '%s\n' "$3" >"$KEYS/$1.ext"
    openssl x509 -req -in "$KEYS/$1.csr" -CA "$KEYS/ca.pem" -CAkey "$KEYS/ca.key" \
        -CAcreateserial -days 36500 -sha256 -extfile "$KEYS/$1.ext" \
        -out "$KEYS/$1.pem" 2>/dev/null
    cat "$KEYS/$1.pem" "$KEYS/ca.pem" >"$KEYS/$1-chain.pem"
}
issue signer "/C=ZZ/O=TARSEL tests/CN=TARSEL Test Signer" \
    "extendedKeyUsage=codeSigning"
issue tsa "/C=ZZ/O=TARSEL tests/CN=TARSEL Test Time Stamps" \
    "extendedKeyUsage=critical,timeStamping"

# sign IN OUT DIGEST [osslsigncode options...]
sign() {
    in="$1" out="$2" digest="$3"
    shift 3
    rm -f "$out"
    osslsigncode sign -certs "$KEYS/signer-chain.pem" -key "$KEYS/signer.key" \
        -h "$digest" -n "TARSEL test" "$@" -in "$in" -out "$out" >/dev/null
}
PE32=../mingw/mingw-i686-exe.exe
PE64=../mingw/mingw-x64-exe.exe
TSA="-TSA-certs $KEYS/tsa-chain.pem -TSA-key $KEYS/tsa.key -TSA-time 1767232800"

# PE32, SHA-1, a signing-time attribute.
sign $PE32 signed-sha1-pe32.exe sha1 -time 1767225600
# PE32+, SHA-256, an RFC 3161 time stamp (an hour after the signing time).
sign $PE64 signed-sha256-pe64.exe sha256 -time 1767229200 $TSA
# PE32, SHA-1 with a nested SHA-256 signature.
sign $PE32 "$KEYS/t.exe" sha1 -time 1767225600
sign "$KEYS/t.exe" signed-nested-pe32.exe sha256 -nest -time 1767229200
# PE32+, SHA-256 with two nested signatures (SHA-1 and SHA-512, the second time-stamped).
sign $PE64 "$KEYS/t.exe" sha256 -time 1767225600
sign "$KEYS/t.exe" "$KEYS/u.exe" sha1 -nest -time 1767229200
sign "$KEYS/u.exe" signed-two-nested-pe64.exe sha512 -nest -time 1767229200 $TSA
