// The blocks in the whole image report: -P and -B add the runtime functions and the base
// relocations; the other blocks appear without a switch.
#include <gtest/gtest.h>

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
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_TLS, 0x2000, 40);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, loadConfig, 0x70);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR, cor20, 72);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_EXCEPTION, pdata, 12);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_BASERELOC, reloc, 12);
    b.overlay.U32(0x10).U16(0x200).U16(2).U64(0);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY, b.OverlayOffset(), 0x10);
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

}  // namespace
}  // namespace tarsel::test
