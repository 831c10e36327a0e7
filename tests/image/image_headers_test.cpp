// The image report's header blocks: file header, optional header in both widths, data
// directories, section table, validation, and the checksum verdict.
#include <gtest/gtest.h>

#include <algorithm>

#include "image/block_capture.h"
#include "image/optional_header.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/image_builder.h"

namespace tarsel::test {
namespace {

// An image with three sections and distinctive values in the header fields that the report
// formats in different ways (two-digit minor versions, 64-bit sizes, flags).
Bytes HeaderImage(bool pe32plus) {
    ImageBuilder b(pe32plus);
    b.timeDateStamp = 0x5F5E1000;
    b.characteristics = 0x2122;  // EXECUTABLE_IMAGE, 0x0020 (no name), 32BIT_MACHINE, DLL
    b.dllCharacteristics = 0x0140;
    b.subsystem = 2;
    b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(0x30);
    b.AddSection(".data", 0x2000, 0xC0000040).content.Zeros(0x10);
    auto& bss = b.AddSection(".textbss", 0x3000, 0xC0500080);
    bss.rawPointer = 0;
    bss.virtualSize = 0x400;
    b.SetDataDirectory(7, 0x2000, 0x28);
    b.SetDataDirectory(12, 0x2010, 0x8);
    Bytes f = b.Build();
    uint32_t oh = b.OptionalHeaderOffset();
    f.Put8(oh + 2, 2);   // linker 2.05
    f.Put8(oh + 3, 5);
    f.Put32(oh + 4, 0x200);  // size of code
    f.Put32(oh + 8, 0x400);  // initialized data
    f.Put32(oh + 20, 0x1000);  // base of code
    f.Put16(oh + 40, 6);  // OS 6.01
    f.Put16(oh + 42, 1);
    f.Put16(oh + 44, 1);  // image 1.00
    f.Put16(oh + 48, 5);  // subsystem 5.02
    f.Put16(oh + 50, 2);
    if (pe32plus) {
        f.Put64(oh + 72, 0x100200000ull);  // stack reserve: only the low 32 bits print
        f.Put64(oh + 80, 0x1000);
        f.Put64(oh + 88, 0x100000);
        f.Put64(oh + 96, 0x1000);
    } else {
        f.Put32(oh + 72, 0x200000);
        f.Put32(oh + 76, 0x1000);
        f.Put32(oh + 80, 0x100000);
        f.Put32(oh + 84, 0x1000);
    }
    return f;
}

TEST(ImageHeaders, Pe32) { ExpectGolden(DumpToString(HeaderImage(false)), "image/headers_pe32.txt"); }

TEST(ImageHeaders, Pe32Plus) { ExpectGolden(DumpToString(HeaderImage(true)), "image/headers_pe32plus.txt"); }

// With --modern each set DLL flag is on a line of its own in bit order, the reserved bits
// 0x0001 and 0x0010 as numbers where they fall among the named ones.
TEST(ImageHeaders, ModernDllFlagsInBitOrder) {
    ScopedOptions modern;
    Options.modern = 1;
    Bytes file = HeaderImage(true);
    file.Put16(ImageBuilder::kNtOffset + 24 + 70, 0xC171);  // DllCharacteristics
    ExpectGolden(CaptureBlock<Pe64>(file,
                                    [](const auto& image) {
                                        TextReport report;
                                        PrintOptionalHeader(report, image);
                                    }),
                 "image/dll_flags_modern.txt");
}

TEST(ImageHeaders, RejectsWhatIsNotAnImage) {
    const std::string rejected = "Not a Portable Executable (PE) EXE\n";
    Bytes good = ImageBuilder(false).Build();
    struct Case {
        const char* what;
        Bytes input;
    };
    Bytes negative = good;
    negative.Put32(0x3C, 0xFFFFFFF0);
    Bytes badSignature = good;
    badSignature.Put8(ImageBuilder::kNtOffset + 1, 'X');
    // NT headers whose 248 bytes end exactly at the end of the file.
    Bytes exact = good;
    exact.Truncate(ImageBuilder::kNtOffset + 248);
    Bytes shortDos = {'M', 'Z', 0, 0};
    const Case cases[] = {
        {"negative e_lfanew", negative},
        {"wrong signature", badSignature},
        {"headers reach the end of the file", exact},
        {"shorter than a DOS header", shortDos},
    };
    for (const auto& c : cases) EXPECT_EQ(DumpToString(c.input), rejected) << c.what;

    Bytes oneMore = good;
    oneMore.Truncate(ImageBuilder::kNtOffset + 249);
    EXPECT_NE(DumpToString(oneMore), rejected);
}

TEST(ImageHeaders, MagicOtherThan20BIsPe32) {
    ImageBuilder b(false);
    b.magic = 0x107;
    std::string out = DumpToString(b.Build());
    EXPECT_NE(out.find("  Magic                         0107\n"), std::string::npos);
    EXPECT_NE(out.find("  image base                    400000\n"), std::string::npos);
}

TEST(ImageHeaders, CorrectChecksumIsOk) {
    Bytes f = HeaderImage(true);
    StampChecksum(f);
    std::string out = DumpToString(f);
    EXPECT_NE(out.find("  (OK)\n"), std::string::npos) << out;
    f.Put8(0x300, 0x55);  // any change to the file breaks it
    EXPECT_NE(DumpToString(f).find("  (Failed)\n"), std::string::npos);
}

TEST(ImageHeaders, ChecksumOfOddSizedFile) {
    Bytes f = HeaderImage(false);
    f.U8(0x7F);
    StampChecksum(f);
    EXPECT_NE(DumpToString(f).find("  (OK)\n"), std::string::npos);
}

// NumberOfRvaAndSizes 0xFFFFFFFF: the listing goes on over what follows the 16 entries and
// stops at the end of the file with the truncation note.
TEST(ImageHeaders, DataDirectoryCountPastEndOfFile) {
    ImageBuilder b(false);
    b.numberOfRvaAndSizes = 0xFFFFFFFF;
    Bytes f = b.Build();
    f.Truncate(0x200 + 4);  // no sections; the file ends 4 bytes into the padding
    std::string out = DumpToString(f);
    size_t dirs = out.find("Data Directory\n");
    ASSERT_NE(dirs, std::string::npos);
    size_t end = out.find("  [truncated: past end of file]\n", dirs);
    ASSERT_NE(end, std::string::npos) << out;
    // (0x204 - (0x80 + 120)) / 8 entries fit.
    std::string listing = out.substr(dirs, end - dirs);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1 + (0x204 - 0x80 - 120) / 8);
    EXPECT_NE(listing.find("  unused       rva: 00000000  size: 00000000\n"), std::string::npos);
}

TEST(ImageHeaders, SectionTablePastEndOfFile) {
    ImageBuilder b(true);
    b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(16);
    Bytes f = b.Build();
    f.Put16(ImageBuilder::kNtOffset + 6, 0xFFFF);  // NumberOfSections
    std::string out = DumpToString(f);
    size_t table = out.find("Section Table\n");
    ASSERT_NE(table, std::string::npos);
    EXPECT_NE(out.find("  [truncated: past end of file]\n", table), std::string::npos);
    EXPECT_NE(out.find("  01 .text  "), std::string::npos);
}

TEST(ImageHeaders, ReportsOfTwoFilesAreIndependent) {
    // The same bytes dumped twice give the same text: nothing of the first dump leaks.
    Bytes f = HeaderImage(false);
    EXPECT_EQ(DumpToString(f), DumpToString(f));
}

}  // namespace
}  // namespace tarsel::test
