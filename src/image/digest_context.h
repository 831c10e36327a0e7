// A message digest of libcrypto, fed in pieces: the one context that the triage digests,
// the Authenticode image digest and the public key token are computed with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct evp_md_ctx_st;  // libcrypto's digest context (EVP_MD_CTX)

namespace tarsel {

constexpr size_t kMaxDigestSize = 64;

struct OneShotDigest;

class DigestContext {
public:
    // `name` is the OpenSSL name of the algorithm ("md5", "sha1", "sha256", or any other
    // that EVP knows). Call only once StartCryptoLibrary() has succeeded.
    explicit DigestContext(const char* name);
    ~DigestContext();
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;

    // False when the algorithm is not available, or once an update has failed.
    bool ok() const { return ok_; }
    void Update(std::span<const uint8_t> bytes);
    // Writes the digest to `out` and returns its length; 0 when it cannot be computed.
    // Call once.
    size_t Finish(uint8_t (&out)[kMaxDigestSize]);

    static constexpr size_t kStateSize = 256;  // room for the largest one-shot context

private:
    const OneShotDigest* oneShot_ = nullptr;
    alignas(16) unsigned char state_[kStateSize];
    ::evp_md_ctx_st* evp_ = nullptr;
    bool ok_ = false;
};

}  // namespace tarsel
