// Message digests of a whole file and of runs of its bytes for the triage facts (--modern),
// hashed in place from the mapped view by libcrypto (image/digest_context.h).
#pragma once

#include "common/hex_text.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/byte_view.h"

namespace tarsel {

class DigestContext;

constexpr size_t kMd5Size = 16;
constexpr size_t kSha1Size = 20;
constexpr size_t kSha256Size = 32;

// The MD5, SHA-1 and SHA-256 of a whole file.
struct FileDigests {
    uint8_t md5[kMd5Size] = {};
    uint8_t sha1[kSha1Size] = {};
    uint8_t sha256[kSha256Size] = {};
    bool ok = false;  // false when libcrypto could not compute them
};

// Which of them to compute.
enum : unsigned { kFileMd5 = 1, kFileSha1 = 2, kFileSha256 = 4 };

// The digests asked for (a set of the flags above) in one pass over the file: each chunk
// goes to every one of them while it is in the cache. `ok` tells whether all of them could
// be computed; the others stay zero.
FileDigests DigestWholeFile(ByteView file, unsigned which);

// The MD5 of `bytes`; false when libcrypto could not compute it.
bool Md5Of(std::span<const uint8_t> bytes, uint8_t (&md5)[kMd5Size]);

// An MD5 fed in pieces (for bytes that are decoded before they are hashed).
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;

    void Update(std::span<const uint8_t> bytes);
    // The digest of everything fed; false when libcrypto could not compute it.
    bool Finish(uint8_t (&md5)[kMd5Size]);

private:
    std::unique_ptr<DigestContext> context_;  // none without libcrypto
};

}  // namespace tarsel
