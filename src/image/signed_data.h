// What an Authenticode signature holds, read from its PKCS#7 SignedData with OpenSSL.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarsel {

// Nested signatures are followed this many levels below the entry's own signature.
constexpr int kMaxSignatureNesting = 4;

struct SignatureFacts {
    // Set when the blob cannot be read as an Authenticode signature; nothing else is then.
    const char* unreadable = nullptr;

    std::string digestAlgorithm;  // the short name ("sha256"), or the OID in dotted form
    std::vector<uint8_t> signedDigest;  // SpcIndirectDataContent's digest
    std::string signedDigestHex;        // the same in upper-case hex
    std::string signer;           // the signer certificate's subject, RFC 2253, UTF-8
    std::string issuer;
    std::string serial;           // upper-case hex
    // The signer certificate's validity, "YYYY-MM-DD HH:MM:SS" UTC ("" when it cannot be
    // read), and the same in seconds since 1970.
    std::string notBefore, notAfter;
    std::optional<int64_t> notBeforeSeconds, notAfterSeconds;
    int certificates = 0;
    std::string signingTime;      // "YYYY-MM-DD HH:MM:SS" UTC, or "" for none
    std::optional<int64_t> signingSeconds;  // the same in seconds since 1970 (UTC)
    bool timestamped = false;
    std::string timestampAuthority;  // the time stamp signer's subject, or "" when unknown

    // Every value of every nested-signature attribute of the signer, in order; the ones
    // below kMaxSignatureNesting levels are counted but come back unread.
    std::vector<SignatureFacts> nested;
};

// Reads the DER bytes of one signature (the certificate entry's data after its 8-byte
// header). OpenSSL reads nothing outside `der`. `depth` is 0 for an entry's own signature.
SignatureFacts ReadSignature(std::span<const uint8_t> der, int depth = 0);

}  // namespace tarsel
