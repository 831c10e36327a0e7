// The Rich header: the linker's record of the tools that built an image, between the DOS
// stub and the NT headers ("DanS" ... "Rich", XOR-ed with a key that is also a checksum).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/byte_view.h"
#include "image/triage_digests.h"

namespace tarsel {

// One comp.id entry: the tool (product id), its build number and how many objects it made.
struct RichEntry {
    uint16_t productId;
    uint16_t build;
    uint32_t count;
};

// A Rich header found in the DOS stub. The entries are read from the file on demand.
class RichHeader {
public:
    uint64_t offset = 0;    // where "DanS" (decoded) lies
    uint64_t richOffset = 0;  // where "Rich" lies, the key after it
    uint32_t key = 0;
    uint32_t checksum = 0;  // recomputed from the file; the header is sound when it equals key
    uint8_t hashMd5[kMd5Size] = {};  // the decoded bytes from `offset` up to "Rich"
    bool hashed = false;             // false when libcrypto could not compute the MD5

    // The entries between the 16-byte head and "Rich" (a last half entry is not counted).
    size_t EntryCount() const { return static_cast<size_t>((richOffset - offset - 16) / 8); }
    RichEntry Entry(ByteView file, size_t i) const;
    bool ChecksumValid() const { return checksum == key; }
};

// The Rich header of the file whose NT headers start at `ntOffset`: "Rich" and its key are
// looked for on 4-byte boundaries from 0x80 up to the NT headers, "DanS" backwards from
// there down to 0x80, decoded with that key. None when there is no such structure.
std::optional<RichHeader> FindRichHeader(ByteView file, uint64_t ntOffset);

// The published name of a product id, or null for ids this program does not name.
const char* RichProductName(uint16_t productId);

}  // namespace tarsel
