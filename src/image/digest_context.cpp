// MD5, SHA-1 and the SHA-2 digests go through libcrypto's one-shot digest contexts
// (MD5_CTX, SHA_CTX, SHA256_CTX, SHA512_CTX), any other algorithm through EVP. The one-shot
// contexts need no provider: the first EVP fetch of a process builds libcrypto's table of
// every algorithm name and starts the default provider, some milliseconds, more than the
// whole report of a small image takes, and --modern hashes every image. OpenSSL 3 keeps
// them, deprecated; the EVP path stays for the algorithms they do not cover.
#include "image/digest_context.h"

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstring>

#include "image/crypto_functions.h"  // last: OpenSSL's names become the loaded table's

TARSEL_CRYPTO_DEPRECATED_BEGIN

namespace tarsel {

// One algorithm of the one-shot kind: its name, its digest's size and its three functions
// over a context held in DigestContext's state.
struct OneShotDigest {
    const char* name;
    size_t size;
    int (*init)(void* state);
    int (*update)(void* state, const void* data, size_t size);
    int (*finish)(unsigned char* out, void* state);
};

namespace {

template <class Context, int (*Init)(Context*), int (*Update)(Context*, const void*, size_t),
          int (*Final)(unsigned char*, Context*)>
constexpr OneShotDigest OneShot(const char* name, size_t size) {
    static_assert(sizeof(Context) <= DigestContext::kStateSize);
    static_assert(alignof(Context) <= 16);
    return {name, size, [](void* state) { return Init(static_cast<Context*>(state)); },
            [](void* state, const void* data, size_t n) {
                return Update(static_cast<Context*>(state), data, n);
            },
            [](unsigned char* out, void* state) { return Final(out, static_cast<Context*>(state)); }};
}

constexpr OneShotDigest kOneShotDigests[] = {
    OneShot<MD5_CTX, MD5_Init, MD5_Update, MD5_Final>("md5", MD5_DIGEST_LENGTH),
    OneShot<SHA_CTX, SHA1_Init, SHA1_Update, SHA1_Final>("sha1", SHA_DIGEST_LENGTH),
    OneShot<SHA256_CTX, SHA224_Init, SHA224_Update, SHA224_Final>("sha224",
                                                                  SHA224_DIGEST_LENGTH),
    OneShot<SHA256_CTX, SHA256_Init, SHA256_Update, SHA256_Final>("sha256",
                                                                  SHA256_DIGEST_LENGTH),
    OneShot<SHA512_CTX, SHA384_Init, SHA384_Update, SHA384_Final>("sha384",
                                                                  SHA384_DIGEST_LENGTH),
    OneShot<SHA512_CTX, SHA512_Init, SHA512_Update, SHA512_Final>("sha512",
                                                                  SHA512_DIGEST_LENGTH),
};

}  // namespace

DigestContext::DigestContext(const char* name) {
    for (const OneShotDigest& d : kOneShotDigests) {
        if (std::strcmp(d.name, name) == 0) {
            oneShot_ = &d;
            ok_ = d.init(state_) == 1;
            return;
        }
    }
    const EVP_MD* md = EVP_get_digestbyname(name);
    evp_ = EVP_MD_CTX_new();
    ok_ = md && evp_ && EVP_DigestInit_ex(evp_, md, nullptr) == 1;
}

DigestContext::~DigestContext() {
    if (evp_) EVP_MD_CTX_free(evp_);
}

void DigestContext::Update(std::span<const uint8_t> bytes) {
    if (!ok_ || bytes.empty()) return;
    ok_ = oneShot_ ? oneShot_->update(state_, bytes.data(), bytes.size()) == 1
                   : EVP_DigestUpdate(evp_, bytes.data(), bytes.size()) == 1;
}

size_t DigestContext::Finish(uint8_t (&out)[kMaxDigestSize]) {
    if (!ok_) return 0;
    ok_ = false;  // a context is finished once
    if (oneShot_) return oneShot_->finish(out, state_) == 1 ? oneShot_->size : 0;
    static_assert(EVP_MAX_MD_SIZE <= kMaxDigestSize);
    unsigned int length = 0;
    return EVP_DigestFinal_ex(evp_, out, &length) == 1 ? length : 0;
}

}  // namespace tarsel

TARSEL_CRYPTO_DEPRECATED_END
