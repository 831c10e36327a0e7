// Images for the triage facts of --modern: a Rich header in the DOS stub (its checksum
// computed here, independently of the code under test), and the fixture that the golden
// reports and the pefile cross-checks share.
//
//   ImageBuilder b(false);
//   AddRichHeader(b, {{0x0105, 30795, 5}, {0x0001, 0, 13}}, /*rightChecksum=*/true);
//   Bytes file = b.Build();
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "support/bytes.h"
#include "support/image_builder.h"

namespace tarsel::test {

struct RichSpec {
    uint16_t product;
    uint16_t build;
    uint32_t count;
};

// The Rich header checksum of a file whose bytes before "DanS" are `head` ("DanS" at
// head.size()): the offset, each byte but e_lfanew's four (0x3C-0x3F) rotated left by its
// offset, each comp.id rotated left by its count, modulo 2^32.
uint32_t RichChecksum(std::span<const uint8_t> head, const std::vector<RichSpec>& entries);

// "DanS", three dwords of padding and the entries, XOR-ed with `key`, then "Rich" and the
// key, padded with zeros to a multiple of 8 bytes.
Bytes RichStub(const std::vector<RichSpec>& entries, uint32_t key);

// Puts a Rich header at 0x80 (the NT headers move behind it) whose key is the checksum, or
// the checksum plus one when `rightChecksum` is false. Returns the key.
uint32_t AddRichHeader(ImageBuilder& b, const std::vector<RichSpec>& entries, bool rightChecksum);

// The triage fixture: a .text section of varied bytes, an .idata section whose imports are
// KERNEL32.dll by name; WS2_32.dll, wsock32.dll and OLEAUT32.dll by ordinal (ordinals that
// pefile's tables name and some they do not); and msvcrt.dll with a name that holds a '-',
// which pefile leaves out; an all-zero .data section; a Rich header of five entries. The
// PE32 one has a wrong Rich checksum and 37 bytes of plain overlay; the PE32+ one a right
// checksum and an overlay that is all certificate table (one X509 entry).
Bytes TriageFixture(bool pe32plus);

// The import hash text the fixture's imports give by pefile's rules, written out by hand.
extern const char* const kTriageFixtureImports;

}  // namespace tarsel::test
