// Whole-file and per-run digests through EVP.
#include "image/triage_digests.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "image/crypto_library.h"
#include "image/crypto_functions.h"  // last: OpenSSL's names become the loaded table's

namespace tarsel {
namespace {

// Small enough that a chunk stays in the first-level cache while three digests read it.
constexpr uint64_t kChunk = 32 * 1024;

struct ContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Context StartDigest(const char* name) {
    const EVP_MD* md = EVP_get_digestbyname(name);
    Context context(EVP_MD_CTX_new());
    if (!md || !context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) return nullptr;
    return context;
}

bool FinishDigest(EVP_MD_CTX* context, uint8_t* out, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest, &length) != 1 || length != size) return false;
    std::copy(digest, digest + size, out);
    return true;
}

}  // namespace

FileDigests DigestWholeFile(ByteView file, unsigned which) {
    FileDigests result;
    if (StartCryptoLibrary()) return result;
    struct Wanted {
        unsigned flag;
        const char* name;
        uint8_t* out;
        size_t size;
        Context context;
    } wanted[] = {
        {kFileMd5, "md5", result.md5, kMd5Size, nullptr},
        {kFileSha1, "sha1", result.sha1, kSha1Size, nullptr},
        {kFileSha256, "sha256", result.sha256, kSha256Size, nullptr},
    };
    for (Wanted& w : wanted) {
        if (!(which & w.flag)) continue;
        w.context = StartDigest(w.name);
        if (!w.context) return result;
    }
    for (uint64_t at = 0; at < file.size(); at += kChunk) {
        auto bytes = file.Bytes(at, std::min(kChunk, file.size() - at));
        for (Wanted& w : wanted) {
            if (w.context && EVP_DigestUpdate(w.context.get(), bytes.data(), bytes.size()) != 1) {
                return result;
            }
        }
    }
    for (Wanted& w : wanted) {
        if (w.context && !FinishDigest(w.context.get(), w.out, w.size)) return result;
    }
    result.ok = true;
    return result;
}

bool Md5Of(std::span<const uint8_t> bytes, uint8_t (&md5)[kMd5Size]) {
    if (StartCryptoLibrary()) return false;
    Context context = StartDigest("md5");
    return context && EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) == 1 &&
           FinishDigest(context.get(), md5, kMd5Size);
}

Md5Stream::Md5Stream() : context_(nullptr), ok_(false) {
    if (StartCryptoLibrary()) return;
    context_ = StartDigest("md5").release();
    ok_ = context_ != nullptr;
}

Md5Stream::~Md5Stream() {
    if (context_) EVP_MD_CTX_free(context_);
}

void Md5Stream::Update(std::span<const uint8_t> bytes) {
    if (ok_ && EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) ok_ = false;
}

bool Md5Stream::Finish(uint8_t (&md5)[kMd5Size]) {
    return ok_ && FinishDigest(context_, md5, kMd5Size);
}

}  // namespace tarsel
