// The CodeView NBxx structures, declared with alignment-1 little-endian fields. Offsets
// named lfo count from the first byte of the CodeView data (its signature).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/byte_view.h"
#include "common/le_types.h"

namespace tarsel {

// The first four bytes of CodeView data, read as a little-endian word.
constexpr uint32_t kSignatureRSDS = 0x53445352;  // "RSDS": the data lives in a PDB
constexpr uint32_t kSignatureNB10 = 0x3031424E;  // "NB10": the data lives in a PDB too
constexpr uint32_t kSignatureNBMask = 0xFFFF;
constexpr uint32_t kSignatureNB = 0x424E;  // "NB" followed by two version digits

// The header at the start of the data: "NB" and two version digits, then the offset of
// the subsection directory.
struct OMFSignature {
    uint8_t Signature[4];
    le32 filepos;  // lfoDirectory
};
static_assert(sizeof(OMFSignature) == 8);

struct OMFDirHeader {
    le16 cbDirHeader;
    le16 cbDirEntry;
    le32 cDir;
    le32 lfoNextDir;
    le32 flags;
};
static_assert(sizeof(OMFDirHeader) == 16);

struct OMFDirEntry {
    le16 SubSection;
    le16 iMod;
    le32 lfo;
    le32 cb;
};
static_assert(sizeof(OMFDirEntry) == 12);

// sstModule: this header, cSeg OMFSegDesc records, then the module name as a counted string.
struct OMFModule {
    le16 ovlNumber;
    le16 iLib;
    le16 cSeg;
    uint8_t Style[2];
};
static_assert(sizeof(OMFModule) == 8);

struct OMFSegDesc {
    le16 Seg;
    le16 pad;
    le32 Off;
    le32 cbSeg;
};
static_assert(sizeof(OMFSegDesc) == 12);

// sstSegMap: this header, then cSeg OMFSegMapDesc records.
struct OMFSegMap {
    le16 cSeg;
    le16 cSegLog;
};
static_assert(sizeof(OMFSegMap) == 4);

struct OMFSegMapDesc {
    le16 flags;
    le16 ovl;
    le16 group;
    le16 frame;
    le16 iSegName;
    le16 iClassName;
    le32 offset;
    le32 cbSeg;
};
static_assert(sizeof(OMFSegMapDesc) == 20);

// sstGlobalPub: this header, cbSymbol bytes of symbol records, then hash tables.
struct OMFSymHash {
    le16 symhash;
    le16 addrhash;
    le32 cbSymbol;
    le32 cbHSym;
    le32 cbHAddr;
};
static_assert(sizeof(OMFSymHash) == 16);

// The start of every symbol record; reclen does not count itself.
struct SYMTYPE {
    le16 reclen;
    le16 rectyp;
};
static_assert(sizeof(SYMTYPE) == 4);

// S_LDATA32, S_GDATA32 and S_PUB32 (16:32 addresses), up to the name's length byte.
struct DATASYM32 {
    le16 reclen;
    le16 rectyp;
    le32 off;
    le16 seg;
    le16 typind;
    uint8_t nameLength;
};
static_assert(sizeof(DATASYM32) == 13);

// The public symbol record with a 32-bit type index (0x1009), up to the name's length byte.
struct PUBSYM32 {
    le16 reclen;
    le16 rectyp;
    le32 typind;
    le32 off;
    le16 seg;
    uint8_t nameLength;
};
static_assert(sizeof(PUBSYM32) == 15);

// A counted string (a length byte, then that many characters), clipped to the file.
struct CountedString {
    std::string_view text;  // the characters that lie inside the file
    bool found = false;     // false when the length byte itself lies outside the file
    bool whole = false;     // false when the characters run past the end of the file
};

inline CountedString ReadCountedString(ByteView file, uint64_t offset) {
    CountedString s;
    const auto* length = file.At<uint8_t>(offset);
    if (!length) return s;
    s.found = true;
    auto chars = file.Bytes(offset + 1, *length);
    s.text = {reinterpret_cast<const char*>(chars.data()), chars.size()};
    s.whole = chars.size() == *length;
    return s;
}

}  // namespace tarsel
