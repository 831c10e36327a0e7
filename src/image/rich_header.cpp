// Finding, decoding and checking the Rich header.
#include "image/rich_header.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "common/le_types.h"
#include "common/name_tables.h"
#include "common/pe_format.h"

namespace tarsel {
namespace {

constexpr uint32_t kRichSignature = 0x68636952;  // "Rich" as a little-endian dword
constexpr uint32_t kDansSignature = 0x536E6144;  // "DanS"
// The structure follows the 64-byte DOS header and the 64-byte stub program.
constexpr uint64_t kStubStart = 0x80;
// "DanS" and three dwords of padding come before the first entry.
constexpr uint64_t kHeadSize = 16;
// e_lfanew, which the linker writes after the checksum is computed.
constexpr uint64_t kLfanewOffset = offsetof(IMAGE_DOS_HEADER, e_lfanew);
constexpr uint64_t kLfanewSize = sizeof(IMAGE_DOS_HEADER::e_lfanew);

uint32_t RotateLeft(uint32_t v, uint32_t n) {
    n &= 31;
    return n == 0 ? v : (v << n) | (v >> (32 - n));
}

uint32_t DwordAt(ByteView file, uint64_t offset) { return *file.At<le32>(offset); }

// The product ids of the toolset that Visual Studio 2015 and later share (version 14.x of
// the tools, the build number telling which release), and the two ids every linker writes,
// as the published comp.id tables name them. Other ids show as numbers only.
constexpr NamedValue kProductNames[] = {
    {0x0000, "unmarked objects"},
    {0x0001, "imports"},
    {0x00FF, "CVTRES 14.x (resources)"},
    {0x0100, "LIB 14.x (exports)"},
    {0x0101, "LIB 14.x (import library)"},
    {0x0102, "LINK 14.x"},
    {0x0103, "MASM 14.x"},
    {0x0104, "C compiler 14.x"},
    {0x0105, "C++ compiler 14.x"},
    {0x0108, "C compiler 14.x (LTCG)"},
    {0x0109, "C++ compiler 14.x (LTCG)"},
};

}  // namespace

RichEntry RichHeader::Entry(ByteView file, size_t i) const {
    uint64_t at = offset + kHeadSize + 8 * static_cast<uint64_t>(i);
    uint32_t compId = DwordAt(file, at) ^ key;
    uint32_t count = DwordAt(file, at + 4) ^ key;
    return {static_cast<uint16_t>(compId >> 16), static_cast<uint16_t>(compId & 0xFFFF), count};
}

std::optional<RichHeader> FindRichHeader(ByteView file, uint64_t ntOffset) {
    uint64_t end = std::min<uint64_t>(ntOffset, file.size());
    // The first "Rich" whose key lies before the NT headers too.
    uint64_t rich = kStubStart;
    while (rich + 8 <= end && DwordAt(file, rich) != kRichSignature) rich += 4;
    if (rich + 8 > end) return std::nullopt;
    uint32_t key = DwordAt(file, rich + 4);
    // "DanS" under that key, below "Rich" with room for the head.
    uint64_t dans = rich;
    bool found = false;
    while (dans >= kStubStart + 4) {
        dans -= 4;
        if ((DwordAt(file, dans) ^ key) == kDansSignature) {
            found = true;
            break;
        }
    }
    if (!found || rich - dans < kHeadSize) return std::nullopt;

    RichHeader h;
    h.offset = dans;
    h.richOffset = rich;
    h.key = key;
    // The checksum: the offset of "DanS", every byte before it (but e_lfanew's) rotated
    // left by its offset, and every comp.id rotated left by its count, modulo 2^32.
    uint32_t sum = static_cast<uint32_t>(dans);
    auto head = file.Bytes(0, dans);
    for (uint64_t i = 0; i < head.size(); ++i) {
        if (i >= kLfanewOffset && i < kLfanewOffset + kLfanewSize) continue;
        sum += RotateLeft(head[i], static_cast<uint32_t>(i));
    }
    for (size_t i = 0; i < h.EntryCount(); ++i) {
        RichEntry e = h.Entry(file, i);
        uint32_t compId = (uint32_t{e.productId} << 16) | e.build;
        sum += RotateLeft(compId, e.count);
    }
    h.checksum = sum;
    // The hash of the decoded structure up to "Rich", decoded a block at a time.
    Md5Stream md5;
    uint8_t block[4096];
    for (uint64_t at = dans; at < rich;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof block, rich - at));
        auto bytes = file.Bytes(at, n);
        for (size_t k = 0; k < n; ++k) {
            // `at` and the block size keep the key's byte in step with the offset from dans.
            block[k] = bytes[k] ^ static_cast<uint8_t>(key >> (8 * ((at - dans + k) & 3)));
        }
        md5.Update(std::span<const uint8_t>(block, n));
        at += n;
    }
    h.hashed = md5.Finish(h.hashMd5);
    return h;
}

const char* RichProductName(uint16_t productId) {
    return NameOf(kProductNames, productId, nullptr);
}

}  // namespace tarsel
