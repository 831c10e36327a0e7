// The section lookups: the indexed answer equals the table-order definition on random and
// hand-made section tables, and the pointer arithmetic follows the matching section.
#include <gtest/gtest.h>

#include <random>

#include "common/rva_lookup.h"
#include "image/image_width.h"
#include "support/bytes.h"

namespace tarsel::test {
namespace {

struct Sec {
    const char* name;
    uint32_t va, vsize, rawSize, rawPtr;
};

Bytes SectionHeaders(const std::vector<Sec>& secs) {
    Bytes b;
    for (const auto& s : secs) {
        b.Field(s.name, 8, '\0').U32(s.vsize).U32(s.va).U32(s.rawSize).U32(s.rawPtr);
        b.U32(0).U32(0).U16(0).U16(0).U32(0);
    }
    return b;
}

// The first section in table order whose extent contains rva, by the definition.
int32_t Linear(std::span<const IMAGE_SECTION_HEADER> secs, uint32_t rva) {
    for (size_t i = 0; i < secs.size(); ++i) {
        uint32_t va = secs[i].VirtualAddress;
        uint32_t extent = secs[i].Misc ? secs[i].Misc.value() : secs[i].SizeOfRawData.value();
        uint32_t end = va + extent;
        if (va <= rva && rva < end) return static_cast<int32_t>(i);
    }
    return -1;
}

TEST(SectionIndex, AgreesWithTableOrderDefinition) {
    std::mt19937 rng32(12345);
    auto rng = [&rng32] { return static_cast<uint32_t>(rng32()); };
    for (int round = 0; round < 300; ++round) {
        std::vector<Sec> secs;
        int n = rng() % 12;
        for (int i = 0; i < n; ++i) {
            uint32_t va = (rng() % 16) * 0x1000 + (rng() % 3 == 0 ? rng() % 0x800 : 0);
            if (rng() % 10 == 0) va = 0xFFFFF000;  // a range that wraps past 0xFFFFFFFF
            secs.push_back({"s", va, rng() % 4 == 0 ? 0 : (rng() % 5) * 0x800,
                            (rng() % 4) * 0x400, 0x400});
        }
        Bytes b = SectionHeaders(secs);
        auto span = ByteView(b.data(), b.size()).Span<IMAGE_SECTION_HEADER>(0, secs.size());
        SectionIndex index(span);
        for (int probe = 0; probe < 200; ++probe) {
            uint32_t rva = rng() % 3 == 0 ? 0xFFFFF000 + rng() % 0x1000 : rng() % 0x12000;
            ASSERT_EQ(index.Find(rva), Linear(span, rva)) << "round " << round << " rva " << rva;
        }
        for (const auto& s : secs) {  // every boundary and its neighbours
            for (uint32_t rva : {s.va - 1, s.va, s.va + s.vsize - 1, s.va + s.vsize}) {
                ASSERT_EQ(index.Find(rva), Linear(span, rva));
            }
        }
    }
}

TEST(RvaLookup, PointersAndNames) {
    // An image whose section table is built by hand: NT headers at 0, section table at
    // 24 + SizeOfOptionalHeader.
    Bytes f;
    f.Put32(0, 0x4550);
    f.Put16(6, 3);      // NumberOfSections
    f.Put16(20, 224);   // SizeOfOptionalHeader
    f.Put16(24, 0x10B);
    f.Put32(24 + 28, 0x400000);  // ImageBase
    Bytes table = SectionHeaders({
        {".text", 0x1000, 0x2000, 0x200, 0x400},   // raw data shorter than the extent
        {".debug\0X", 0x1800, 0x100, 0x200, 0x800},  // overlaps .text: .text wins
        {".rdata", 0x4000, 0, 0x300, 0xA00},        // VirtualSize 0: measured by raw size
    });
    f.PutBytes(24 + 224, table.span());
    PeImage<Pe32> image(ByteView(f.data(), f.size()), 0);

    EXPECT_EQ(RvaToPointer(0x0FFF, image), std::nullopt);  // in the headers: no section
    EXPECT_EQ(RvaToPointer(0x1010, image), 0x410u);
    EXPECT_EQ(RvaToPointer(0x1900, image), 0xD00u);  // beyond .text's raw data
    EXPECT_EQ(RvaToPointer(0x42FF, image), 0xCFFu);
    EXPECT_EQ(RvaToPointer(0x4300, image), std::nullopt);
    EXPECT_EQ(VaToPointer(0x401010, image), 0x410u);
    EXPECT_EQ(VaToPointer(0x1010, image), std::nullopt);  // wraps below ImageBase
    const IMAGE_SECTION_HEADER* debug = FindSectionByName(".debug", image);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->VirtualAddress, 0x1800u);  // garbage in the eighth byte still matches
    EXPECT_EQ(FindSectionByName(".deb", image), nullptr);
}

}  // namespace
}  // namespace tarsel::test
