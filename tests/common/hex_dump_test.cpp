// Section hex dumps: row layout, sections without raw data, empty and truncated sections.
#include "report/output_buffer.h"
#include "common/hex_dump.h"

#include <gtest/gtest.h>

#include "common/output.h"
#include "support/golden.h"
#include "support/object_builder.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

// The text that f(report) prints, through the shape-checking renderer.
template <class F>
std::string Capture(F&& f) {
    StringSink sink;
    SetOutputSink(&sink);
    ShapeReport report;
    f(report);
    report.CheckClosed();
    FlushOutput();
    SetOutputSink(nullptr);
    EXPECT_EQ(report.Faults(), std::vector<std::string>{});
    return sink.text;
}

std::string Rows(std::span<const uint8_t> data) {
    return Capture([&](Report& out) { PrintHexRows(out, data); });
}

TEST(HexDump, RowsOfTwentyBytes) {
    Bytes b;
    b.U8(0x41).U8(0x0A).U8(0xFF).Str("bcdefghijk", false).U8(0x7E).U8(0x7F).U8(0x20);
    b.U8(0x00).U8(0x1F).U8(0x80).U8('z');
    ASSERT_EQ(b.size(), 20u);
    EXPECT_EQ(Rows(b.span()),
              "00000000:  41 0a ff 62 63 64 65 66  67 68 69 6a 6b 7e 7f 20 A..bcdefghijk~. \n"
              "00000010:  00 1f 80 7a" +
                  std::string(1 + 12 * 3 + 1, ' ') + "...z\n");
    EXPECT_EQ(Rows({}), "");
}

TEST(HexDump, RowOffsetsCountFromTheData) {
    std::vector<uint8_t> data(0x1001, 0x30);
    std::string text = Rows(data);
    EXPECT_EQ(text.size(), 0x100 * 77 + 11 + 49 + 1 + 1);
    EXPECT_EQ(text.substr(text.size() - 62),
              "00001000:  30" + std::string(15 * 3 + 1 + 1, ' ') + "0\n");
}

TEST(HexDump, SectionsWithAndWithoutRawData) {
    ObjectBuilder o(0x14C);
    o.writeSymbolTable = false;
    auto& textbss = o.AddSection(".textbss", 0x60000020);
    for (int i = 0; i < 20; ++i) textbss.content.U8(static_cast<uint8_t>(0x41 + i));
    o.AddSection(".empty", 0x40000040);                 // PointerToRawData set, size 0
    o.AddSection(".bss", 0xC0000080).noRawData = true;  // no raw data: left out
    o.AddSection(".data", 0xC0000040).content.Append({0xDE, 0xAD});
    Bytes b = o.Build();
    std::string text = Capture([&](Report& out) {
        PrintSectionHexDumps(out, ByteView(b.vec().data(), b.size()), 20, 4);
    });
    ExpectGolden(text, "coff/hex_dump_sections.txt");
}

TEST(HexDump, RawDataPastTheEndShowsWhatIsThere) {
    ObjectBuilder o(0x14C);
    o.writeSymbolTable = false;
    o.AddSection(".data", 0xC0000040).content.Append({1, 2, 3});
    Bytes b = o.Build();
    b.Truncate(20 + 40 + 3);                             // the file ends with the section's data
    b.Put32(o.SectionHeaderOffset(0) + 16, 0xFFFFFFF0);  // SizeOfRawData
    std::string text = Capture([&](Report& out) {
        PrintSectionHexDumps(out, ByteView(b.vec().data(), b.size()), 20, 2);  // one header fits
    });
    EXPECT_EQ(text,
              "Section Hex Dumps\n"
              "section 01 (.data)  size: FFFFFFF0  file offs: 0000003C\n"
              "00000000:  01 02 03" +
                  std::string(1 + 13 * 3 + 1, ' ') +
                  "...\n"
                  "  [truncated: past end of file]\n"
                  "\n"
                  "  [truncated: past end of file]\n");
}

// Damaged headers that all point at one run of raw data would make the dump quadratic in
// the file size; it stops once it has shown twice the file's size plus 64 KiB.
TEST(HexDump, SectionsSharingRawDataStopAtTheBudget) {
    constexpr uint32_t kSections = 50, kData = 0x2000;
    const uint32_t dataOffset = 20 + 40 * kSections;
    Bytes b;
    b.U16(0x14C).U16(kSections).U32(0).U32(0).U32(0).U16(0).U16(0);
    for (uint32_t i = 0; i < kSections; ++i) {
        b.Field(".data", 8, '\0').U32(0).U32(0).U32(kData).U32(dataOffset);
        b.U32(0).U32(0).U16(0).U16(0).U32(0xC0000040);
    }
    b.Zeros(kData);
    std::string text = Capture([&](Report& out) {
        PrintSectionHexDumps(out, ByteView(b.vec().data(), b.size()), 20, kSections);
    });
    // The budget (2 * 10212 + 65536 bytes) holds ten dumps of 0x2000 bytes, not eleven.
    EXPECT_NE(text.find("section 0A (.data)"), std::string::npos);
    EXPECT_EQ(text.find("section 0B"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 34), "\n\n  [truncated: past end of file]\n");
}

}  // namespace
}  // namespace tarsel::test
