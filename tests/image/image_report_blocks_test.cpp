// The blocks in the whole image report: -P and -B add the runtime functions and the base
// relocations; the other blocks appear without a switch.
#include <gtest/gtest.h>

#include <utility>

#include "common/pe_format.h"
#include "support/golden.h"
#include "support/image_builder.h"

namespace tarsel::test {
namespace {

Bytes ImageWithEveryBlock() {
    ImageBuilder b(true);
    auto& data = b.AddSection(".rdata", 0x2000, 0x40000040);
    data.content.U64(0x140003000ull).U64(0x140003008ull).U64(0x140003010ull).U64(0);
    data.content.U32(0).U32(0);  // TLS directory at 0x2000
    uint32_t loadConfig = data.Here();
    data.content.U32(0x70).Zeros(0x6C);
    uint32_t cor20 = data.Here();
    data.content.U32(72).U16(2).U16(5).Zeros(64);
    uint32_t pdata = data.Here();
    data.content.U32(0x1000).U32(0x1010).U32(0x2400);
    uint32_t reloc = data.Here();
    data.content.U32(0x2000).U32(0x0C).U16(0xA008).U16(0).U64(0);
    // Tables that each end at once: an export directory, an import and a delay-load
    // descriptor array that end with their first descriptor, a resource directory without
    // entries, one debug directory entry of type 0.
    uint32_t exports = data.Here();
    data.content.Zeros(40);
    uint32_t imports = data.Here();
    data.content.Zeros(20);
    uint32_t delayImports = data.Here();
    data.content.Zeros(32);
    uint32_t resources = data.Here();
    data.content.Zeros(16);
    uint32_t debug = data.Here();
    data.content.Zeros(28);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_EXPORT, exports, 40);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_IMPORT, imports, 20);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT, delayImports, 32);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_RESOURCE, resources, 16);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_DEBUG, debug, 28);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_TLS, 0x2000, 40);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, loadConfig, 0x70);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR, cor20, 72);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_EXCEPTION, pdata, 12);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_BASERELOC, reloc, 12);
    b.overlay.U32(0x10).U16(0x200).U16(2).U64(0);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY, b.OverlayOffset(), 0x10);
    // An empty bound import directory, at a file offset.
    b.overlay.Zeros(8);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT, b.OverlayOffset() + 0x10, 8);
    return b.Build();
}

// The position of each heading in the report, npos when it is missing.
std::vector<size_t> HeadingPositions(const std::string& report) {
    std::vector<size_t> at;
    for (const char* h :
         {"\nTLS directory:\n", "\n.NET Runtime Header:\n",
          "\nImage Load Configuration Directory:\n", "\nCertificates:\n",
          "\nRuntime Function Table (Exception handling)\n", "\nbase relocations:\n"}) {
        at.push_back(report.find(h));
    }
    return at;
}

TEST(ImageReportBlocks, SwitchesAddRuntimeFunctionsAndRelocationsInOrder) {
    Bytes file = ImageWithEveryBlock();
    {
        ScopedOptions options;
        auto at = HeadingPositions(DumpToString(file));
        for (size_t i = 0; i < 4; ++i) ASSERT_NE(at[i], std::string::npos) << i;
        for (size_t i = 1; i < 4; ++i) EXPECT_LT(at[i - 1], at[i]) << i;
        EXPECT_EQ(at[4], std::string::npos);
        EXPECT_EQ(at[5], std::string::npos);
    }
    {
        ScopedOptions options;
        Options.listPdata = 1;
        Options.listBaseRelocations = 1;
        std::string report = DumpToString(file);
        auto at = HeadingPositions(report);
        for (size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i;
        for (size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << i;
        EXPECT_NE(report.find("  00001000  00001010  00002400\n\nbase relocations:\n\n"
                              "Virtual Address: 00002000  size: 0000000C\n"
                              "  00002008 unknown\n  00002000 ABSOLUTE\n\n"),
                  std::string::npos)
            << report;
    }
}

// Data directory entries at or past NumberOfRvaAndSizes are absent, whatever bytes lie at
// their positions: each block of the report appears only while its entry is counted.
TEST(ImageReportBlocks, EntriesPastNumberOfRvaAndSizesAreAbsent) {
    // (heading, data directory index) for the blocks of ImageWithEveryBlock.
    const std::pair<const char*, unsigned> blocks[] = {
        {"\nexports table:\n", IMAGE_DIRECTORY_ENTRY_EXPORT},
        {"\nImports Table:\n", IMAGE_DIRECTORY_ENTRY_IMPORT},
        {"\nResources (RVA: ", IMAGE_DIRECTORY_ENTRY_RESOURCE},
        {"\nDebug Formats in File\n", IMAGE_DIRECTORY_ENTRY_DEBUG},
        {"\nBound import descriptors:\n", IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT},
        {"\nDelay Imports Table:\n", IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT},
        {"\nRuntime Function Table (Exception handling)\n", IMAGE_DIRECTORY_ENTRY_EXCEPTION},
        {"\nCertificates:\n", IMAGE_DIRECTORY_ENTRY_SECURITY},
        {"\nVirtual Address: 00002000", IMAGE_DIRECTORY_ENTRY_BASERELOC},
        {"\nTLS directory:\n", IMAGE_DIRECTORY_ENTRY_TLS},
        {"\nImage Load Configuration Directory:\n", IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG},
        {"\n.NET Runtime Header:\n", IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR},
    };
    ScopedOptions options;
    Options.listPdata = 1;
    Options.listBaseRelocations = 1;
    for (uint32_t count = 0; count <= 16; ++count) {
        Bytes file = ImageWithEveryBlock();
        file.Put32(ImageBuilder::kNtOffset + 24 + 108, count);
        std::string report = DumpToString(file);
        for (const auto& [heading, index] : blocks) {
            EXPECT_EQ(report.find(heading) != std::string::npos, index < count)
                << "NumberOfRvaAndSizes " << count << ", entry " << index;
        }
    }
}

// An image with six entries (as some EFI images are linked), its section table right after
// them: the section headers lie where entries 6 to 15 would be. The second one's name is
// at entry 11 (bound imports, a file offset) and its raw data size, an RVA inside that
// section where a delay-load descriptor could be read, at entry 13.
TEST(ImageReportBlocks, SixEntriesAndTheSectionTableAfterThem) {
    ImageBuilder b(true);
    b.machine = 0xAA64;
    b.numberOfRvaAndSizes = 6;
    b.sizeOfOptionalHeader = 112 + 6 * 8;
    b.AddSection(".text", 0x1000, 0x60000020).content.U32(0xD65F03C0);  // ret
    auto& data = b.AddSection(".data", 0x2000, 0xC0000040);
    data.content.U32(0).U32(0x00C0FFEE);  // what a delay-load descriptor there would hold
    data.rawSize = 0x2000;
    Bytes file = b.Build();
    ASSERT_EQ(b.SectionHeaderOffset(1), b.DataDirectoryOffset(11));
    ASSERT_EQ(b.SectionHeaderOffset(1) + 16, b.DataDirectoryOffset(13));
    ExpectGolden(DumpToString(file), "image/six_data_directory_entries.txt");

    // Read as entries, those bytes make listings of tables that are not there.
    file.Put32(ImageBuilder::kNtOffset + 24 + 108, 16);
    std::string misread = DumpToString(file);
    EXPECT_NE(misread.find("Bound import descriptors:"), std::string::npos);
    EXPECT_NE(misread.find("  No .DLL for ordinals!\n"), std::string::npos);
}

// An EFI image of six data directory entries: SizeOfOptionalHeader 160 (PE32+) or 144
// (PE32), its section table right after them, two sections of a few bytes of raw data.
Bytes ShortOptionalHeaderImage(bool pe32plus) {
    ImageBuilder b(pe32plus);
    b.machine = pe32plus ? 0xAA64 : 0x01C2;
    b.subsystem = 10;  // EFI_APPLICATION
    b.numberOfRvaAndSizes = 6;
    b.sizeOfOptionalHeader = (pe32plus ? 112 : 96) + 6 * 8;
    auto& text = b.AddSection(".text", 0x1000, 0x60000020);
    text.content.U32(0xD503201F).U32(0xD65F03C0);  // nop; ret
    text.rawSize = 8;
    auto& data = b.AddSection(".data", 0x2000, 0xC0000040);
    data.content.Str("systemd-boot", false).U32(0x00C0FFEE);
    data.rawSize = 16;
    return b.Build();
}

// The hex dump finds the section headers after SizeOfOptionalHeader, as every other block
// does, not at the end of the standard-size NT headers (which lies inside the first one).
TEST(ImageReportBlocks, HexDumpOfAShortOptionalHeaderTakesItsSectionTable) {
    ScopedOptions options;
    Options.listHexDumps = 1;
    auto hexDumps = [](const Bytes& file) {
        std::string report = DumpToString(file);
        size_t at = report.find("Section Hex Dumps\n");
        return at == std::string::npos ? report : report.substr(at);
    };
    ExpectGolden(hexDumps(ShortOptionalHeaderImage(true)),
                 "image/hex_dump_short_optional_header.txt");
    std::string pe32 = hexDumps(ShortOptionalHeaderImage(false));
    EXPECT_NE(pe32.find("section 01 (.text)  size: 00000008  file offs: 00000200\n"),
              std::string::npos)
        << pe32;
    EXPECT_NE(pe32.find("section 02 (.data)  size: 00000010  file offs: 00000400\n"),
              std::string::npos)
        << pe32;
    EXPECT_EQ(pe32.find("[truncated"), std::string::npos) << pe32;
}

}  // namespace
}  // namespace tarsel::test
