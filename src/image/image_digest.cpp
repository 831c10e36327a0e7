// The Authenticode image digest, hashed in place over the mapped file.
#include "image/image_digest.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "image/crypto_library.h"
#include "image/digest_context.h"

namespace tarsel {
namespace {

std::atomic<uint64_t> digestsComputed{0};

constexpr const char* kNoSuchDigest = "digest algorithm not available";
constexpr const char* kTooMuchData = "the sections claim more data than the file holds";

// Feeds [begin, end) of the file to the digest, clipped to the file; charges a budget.
class RangeHasher {
public:
    RangeHasher(DigestContext& context, ByteView file)
        : context_(context), file_(file), budget_(2 * file.size() + 65536) {}

    void Hash(uint64_t begin, uint64_t end) {
        end = std::min(end, file_.size());
        if (begin >= end || !ok_) return;
        uint64_t n = end - begin;
        if (n > budget_) {
            overspent_ = true;
            ok_ = false;
            return;
        }
        budget_ -= n;
        context_.Update(file_.Bytes(begin, n));
        ok_ = context_.ok();
    }

    bool ok() const { return ok_; }
    bool overspent() const { return overspent_; }

private:
    DigestContext& context_;
    ByteView file_;
    uint64_t budget_;
    bool ok_ = true;
    bool overspent_ = false;
};

}  // namespace

ImageDigest ComputeImageDigest(const ImageDigestLayout& layout, const char* digestName) {
    ++digestsComputed;
    ImageDigest result;
    if (const char* missing = StartCryptoLibrary()) {
        result.failure = missing;
        return result;
    }
    DigestContext context(digestName);
    if (!context.ok()) {
        result.failure = kNoSuchDigest;
        return result;
    }
    RangeHasher hasher(context, layout.file);

    // The headers, without the two fields that signing itself rewrites.
    uint64_t headersEnd = std::min(layout.sizeOfHeaders, layout.file.size());
    uint64_t checkSum = std::min(layout.checkSumOffset, headersEnd);
    uint64_t entry = std::min(layout.certificateEntryOffset, headersEnd);
    hasher.Hash(0, checkSum);
    hasher.Hash(checkSum + 4, entry);
    hasher.Hash(entry + 8, headersEnd);

    // The sections' raw data in file order.
    struct Run {
        uint64_t begin, end;
    };
    std::vector<Run> runs;
    runs.reserve(layout.sections.size());
    for (const IMAGE_SECTION_HEADER& s : layout.sections) {
        if (s.SizeOfRawData == 0) continue;
        uint64_t begin = s.PointerToRawData;
        runs.push_back({begin, begin + s.SizeOfRawData});
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const Run& a, const Run& b) { return a.begin < b.begin; });
    // The published rule counts the bytes hashed so far, SizeOfHeaders plus every
    // SizeOfRawData, and takes what follows the sections from that offset on: the same
    // as the end of the last section whenever the raw data lies back to back after the
    // headers, as linkers write it.
    uint64_t hashedSoFar = layout.sizeOfHeaders;
    for (const Run& r : runs) {
        hasher.Hash(r.begin, r.end);
        hashedSoFar += r.end - r.begin;
    }

    // What follows the sections, the certificate table left out wherever it lies.
    uint64_t tableBegin = layout.certificateTableOffset;
    uint64_t tableEnd = tableBegin + layout.certificateTableSize;
    if (layout.certificateTableSize == 0 || tableEnd <= hashedSoFar) {
        hasher.Hash(hashedSoFar, layout.file.size());
    } else {
        hasher.Hash(hashedSoFar, tableBegin);
        hasher.Hash(std::max(hashedSoFar, tableEnd), layout.file.size());
    }

    uint8_t digest[kMaxDigestSize];
    size_t length = 0;
    if (hasher.overspent()) {
        result.failure = kTooMuchData;
    } else if (!hasher.ok() || (length = context.Finish(digest)) == 0) {
        result.failure = kNoSuchDigest;
    } else {
        result.bytes.assign(digest, digest + length);
        result.hex = UpperHex(digest, length);
    }
    return result;
}

uint64_t ImageDigestsComputed() { return digestsComputed.load(); }

}  // namespace tarsel
