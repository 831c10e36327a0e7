// Whole-file and per-run digests for the triage facts.
#include "image/triage_digests.h"

#include <algorithm>
#include <optional>

#include "image/crypto_library.h"
#include "image/digest_context.h"

namespace tarsel {
namespace {

// Small enough that a chunk stays in the first-level cache while three digests read it.
constexpr uint64_t kChunk = 32 * 1024;

// Finishes into a scratch buffer first, so `out` is written only when the digest's length is
// exactly `size`; on false it keeps its old bytes.
bool FinishDigest(DigestContext& context, uint8_t* out, size_t size) {
    uint8_t digest[kMaxDigestSize];
    if (context.Finish(digest) != size) return false;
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
        std::optional<DigestContext> context;
    } wanted[] = {
        {kFileMd5, "md5", result.md5, kMd5Size, {}},
        {kFileSha1, "sha1", result.sha1, kSha1Size, {}},
        {kFileSha256, "sha256", result.sha256, kSha256Size, {}},
    };
    // Contexts start before any byte is read, so a failure here costs no pass over the file.
    // Digests not asked for keep an empty context, which the later loops skip.
    for (Wanted& w : wanted) {
        if (!(which & w.flag)) continue;
        w.context.emplace(w.name);
        if (!w.context->ok()) return result;
    }
    // The last chunk may be short: 70,000 bytes go as 32,768, 32,768 and 4,464. An empty file
    // feeds nothing.
    for (uint64_t at = 0; at < file.size(); at += kChunk) {
        auto bytes = file.Bytes(at, std::min(kChunk, file.size() - at));
        for (Wanted& w : wanted) {
            if (w.context) w.context->Update(bytes);
        }
    }
    // Digests copied before a failure stay in the result, so only `ok` vouches for the set.
    for (Wanted& w : wanted) {
        if (w.context && !FinishDigest(*w.context, w.out, w.size)) return result;
    }
    result.ok = true;
    return result;
}

bool Md5Of(std::span<const uint8_t> bytes, uint8_t (&md5)[kMd5Size]) {
    if (StartCryptoLibrary()) return false;
    DigestContext context("md5");
    context.Update(bytes);
    return FinishDigest(context, md5, kMd5Size);
}

// A null context records that libcrypto did not start; Update then drops its bytes and Finish
// returns false.
Md5Stream::Md5Stream() {
    if (!StartCryptoLibrary()) context_ = std::make_unique<DigestContext>("md5");
}

// Defined here because unique_ptr needs the complete DigestContext, which the header only
// declares.
Md5Stream::~Md5Stream() = default;

void Md5Stream::Update(std::span<const uint8_t> bytes) {
    if (context_) context_->Update(bytes);
}

bool Md5Stream::Finish(uint8_t (&md5)[kMd5Size]) {
    return context_ && FinishDigest(*context_, md5, kMd5Size);
}

}  // namespace tarsel
