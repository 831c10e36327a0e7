// The x64 unwind information lines that --modern adds after each runtime function.
#include <gtest/gtest.h>

#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kPdataRva = 0x3000;
constexpr uint32_t kXdataRva = 0x4000;

struct UnwindCase {
    uint8_t versionAndFlags;  // version in bits 0-2, flags in bits 3-7
    uint8_t prologue;
    uint8_t codes;
    uint8_t frame;  // register in bits 0-3, offset / 16 in bits 4-7
};

// One runtime function per case, each pointing at its own UNWIND_INFO; then one whose
// unwind information lies in no section and one whose lies past the end of the file.
const UnwindCase kCases[] = {
    {0x01, 0, 0, 0x00},     // version 1, no flags, no frame register
    {0x09, 4, 1, 0x00},     // EHANDLER
    {0x19, 0x14, 6, 0x35},  // EHANDLER|UHANDLER, RBP = RSP + 0x30
    {0x21, 8, 2, 0x0F},     // CHAININFO, R15 at RSP
    {0xCA, 0, 0, 0x00},     // version 2, flags 0x19: EHANDLER and the unnamed bits 0x18
};

Bytes ImageWithUnwindInfo(bool pe32plus, uint16_t machine) {
    ImageBuilder b(pe32plus);
    b.machine = machine;
    Bytes& pdata = b.AddSection(".pdata", kPdataRva, 0x40000040).content;
    Bytes& xdata = b.AddSection(".xdata", kXdataRva, 0x40000040).content;
    uint32_t begin = 0x1000;
    for (const UnwindCase& c : kCases) {
        pdata.U32(begin).U32(begin + 0x20).U32(kXdataRva + static_cast<uint32_t>(xdata.size()));
        xdata.U8(c.versionAndFlags).U8(c.prologue).U8(c.codes).U8(c.frame).Zeros(4);
        begin += 0x20;
    }
    pdata.U32(begin).U32(begin + 0x10).U32(0x9000);  // in no section
    xdata.Zeros(0x200 - xdata.size());
    // The last entry's UNWIND_INFO starts two bytes before the end of the file.
    pdata.U32(begin + 0x10).U32(begin + 0x20).U32(kXdataRva + 0x200 - 2);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_EXCEPTION, kPdataRva,
                       static_cast<uint32_t>(pdata.size()));
    Bytes file = b.Build();
    file.Truncate(b.SectionFileOffset(1) + 0x200);
    return file;
}

template <class W>
std::string Pdata(const Bytes& file, int modern) {
    OptionsRecord o;
    o.listPdata = 1;
    o.modern = modern;
    ScopedOptions scoped(o);
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintRuntimeFunctions(report, image);
    });
}

TEST(UnwindInfo, X64RowsAreFollowedByTheirUnwindInfo) {
    Bytes file = ImageWithUnwindInfo(true, IMAGE_FILE_MACHINE_AMD64);
    ExpectGolden(Pdata<Pe64>(file, 1), "image/pdata_unwind_x64.txt");
}

TEST(UnwindInfo, OnlyWithModernAndOnlyForX64) {
    Bytes x64 = ImageWithUnwindInfo(true, IMAGE_FILE_MACHINE_AMD64);
    std::string classic = Pdata<Pe64>(x64, 0);
    EXPECT_EQ(classic.find("Unwind:"), std::string::npos);
    // Dropping the unwind lines from the --modern listing gives the classic one.
    std::string modern = Pdata<Pe64>(x64, 1), stripped;
    for (size_t at = 0, end; at < modern.size(); at = end + 1) {
        end = modern.find('\n', at);
        if (modern.compare(at, 12, "    Unwind: ") != 0)
            stripped += modern.substr(at, end - at + 1);
    }
    EXPECT_EQ(stripped, classic);
    Bytes i386 = ImageWithUnwindInfo(false, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(Pdata<Pe32>(i386, 1), Pdata<Pe32>(i386, 0));
}

// The unwind lines of a listing, in order.
std::string UnwindLines(const std::string& listing) {
    std::string lines;
    for (size_t at = 0, end; at < listing.size(); at = end + 1) {
        end = listing.find('\n', at);
        if (listing.compare(at, 12, "    Unwind: ") == 0) lines += listing.substr(at, end - at + 1);
    }
    return lines;
}

// ARM-family entries are 8 bytes: the start and one unwind word whose bits 0-1 say what
// it holds. One entry per kind, in ARM64 and ARMv7 images.
Bytes ArmImage(uint16_t machine, bool pe32plus) {
    ImageBuilder b(pe32plus);
    b.machine = machine;
    Bytes& pdata = b.AddSection(".pdata", kPdataRva, 0x40000040).content;
    Bytes& xdata = b.AddSection(".xdata", kXdataRva, 0x40000040).content;
    xdata.U32(0x10);                   // an .xdata record: FunctionLength 0x10 in bits 0-17
    pdata.U32(0x1000).U32(kXdataRva);  // 0: the RVA of the record
    pdata.U32(0x1040).U32(0x02000000 | 8 << 2 | 1);  // 1: packed, FunctionLength 8
    pdata.U32(0x1060).U32(4 << 2 | 2);               // 2: packed fragment
    pdata.U32(0x1070).U32(4 << 2 | 3);               // 3: reserved
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_EXCEPTION, kPdataRva,
                       static_cast<uint32_t>(pdata.size()));
    return b.Build();
}

TEST(UnwindInfo, ArmRowsSayWhetherTheirUnwindDataIsPacked) {
    std::string arm64 = Pdata<Pe64>(ArmImage(0xAA64, true), 1);
    ExpectGolden(arm64, "image/pdata_unwind_arm64.txt");
    // Thumb-2 counts the length in 2-byte units; the kinds are the same.
    std::string armv7 = Pdata<Pe32>(ArmImage(0x01C4, false), 1);
    EXPECT_NE(armv7.find("  00001040  00001050  02000021\n    Unwind: packed\n"), std::string::npos)
        << armv7;
    EXPECT_EQ(UnwindLines(armv7), UnwindLines(arm64));
    // Without --modern the rows stand alone.
    EXPECT_EQ(UnwindLines(Pdata<Pe64>(ArmImage(0xAA64, true), 0)), "");
}

}  // namespace
}  // namespace tarsel::test
