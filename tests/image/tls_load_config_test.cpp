// The TLS directory and the load configuration blocks, in both widths.
#include <gtest/gtest.h>

#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kDataRva = 0x2000;

// An image whose one data section holds `content` at kDataRva, and whose directory entry
// `index` points at it with `size`.
ImageBuilder ImageWithDirectory(bool pe32plus, unsigned index, const Bytes& content,
                                uint32_t size) {
    ImageBuilder b(pe32plus);
    b.AddSection(".rdata", kDataRva, 0x40000040).content = content;
    b.SetDataDirectory(index, kDataRva, size);
    return b;
}

template <class W>
std::string Tls(const Bytes& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintTlsDirectory(report, image);
    });
}
template <class W>
std::string LoadConfig(const Bytes& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintLoadConfig(report, image);
    });
}

TEST(TlsDirectory, Pe32ValuesHaveAtLeastEightDigits) {
    Bytes tls;
    tls.U32(0x00403000).U32(0x00403010).U32(0x0040402C).U32(0x00402018).U32(0x10).U32(0);
    Bytes file = ImageWithDirectory(false, IMAGE_DIRECTORY_ENTRY_TLS, tls, 24).Build();
    ExpectGolden(Tls<Pe32>(file), "image/tls_pe32.txt");
}

TEST(TlsDirectory, Pe32PlusAddressesAreSixtyFourBitEvenWithSizeZero) {
    Bytes tls;
    tls.U64(0x140003000ull).U64(0x140003008ull).U64(0x900001234ull).U64(0x00402000ull);
    tls.U32(0).U32(0x00500000);
    // The directory's size is 0: only its RVA counts.
    Bytes file = ImageWithDirectory(true, IMAGE_DIRECTORY_ENTRY_TLS, tls, 0).Build();
    ExpectGolden(Tls<Pe64>(file), "image/tls_pe32plus.txt");
}

TEST(TlsDirectory, RunningIntoEndOfFileListsTheFieldsThatFit) {
    Bytes tls;
    tls.U64(0x140003000ull).U64(0x140003008ull).U64(0x140004000ull).U64(0).U32(0).U32(0);
    Bytes file = ImageWithDirectory(true, IMAGE_DIRECTORY_ENTRY_TLS, tls, 40).Build();
    // Keep the first two addresses and half of AddressOfIndex.
    file.Truncate(ImageBuilder(true).SectionFileOffset(0) + 20);
    EXPECT_EQ(Tls<Pe64>(file),
              "TLS directory:\n"
              "  StartAddressOfRawData: 140003000\n"
              "  EndAddressOfRawData:   140003008\n"
              "  [truncated: past end of file]\n"
              "\n");
}

TEST(TlsDirectory, AbsentOrUnlocatableDirectoryPrintsNothing) {
    Bytes tls;
    tls.Zeros(24);
    ImageBuilder none = ImageWithDirectory(false, IMAGE_DIRECTORY_ENTRY_TLS, tls, 24);
    none.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_TLS, 0, 24);
    EXPECT_EQ(Tls<Pe32>(none.Build()), "");
    ImageBuilder outside = ImageWithDirectory(false, IMAGE_DIRECTORY_ENTRY_TLS, tls, 24);
    outside.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_TLS, 0x9000, 24);
    EXPECT_EQ(Tls<Pe32>(outside.Build()), "");
}

TEST(LoadConfig, Pe32FieldsHaveNoZeroFill) {
    Bytes lc;
    lc.U32(0x48).U32(0x5F3A1B2C).U16(0).U16(0);  // Size, TimeDateStamp, version 0.0
    lc.U32(0x10).U32(0x200).U32(0x7530);         // GlobalFlagsClear, Set, timeout
    lc.U32(0x1000).U32(0x2000).U32(0x00401234);  // DeCommit thresholds, LockPrefixTable
    lc.U32(0x7FFE0000).U32(0x1000);              // MaximumAllocationSize, VM threshold
    lc.U32(0x40000).U32(0x3);                    // ProcessHeapFlags, ProcessAffinityMask
    lc.U16(0x0102).U16(0xFFFF).U32(0x00405000);  // CSDVersion, DependentLoadFlags, EditList
    lc.U32(0xDEADBEEF);                          // SecurityCookie: never read
    Bytes file = ImageWithDirectory(false, IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, lc, 0x48).Build();
    ExpectGolden(LoadConfig<Pe32>(file), "image/loadconfig_pe32.txt");
}

TEST(LoadConfig, Pe32PlusKeepsHeapFlagsBeforeAffinityMask) {
    Bytes lc;
    lc.U32(0x94).U32(0).U16(0).U16(0);           // Size, TimeDateStamp 0, version 0.0
    lc.U32(0).U32(0).U32(0);                     // flags clear/set, timeout
    lc.U64(0x100000000ull).U64(0x2000);          // DeCommit thresholds
    lc.U64(0x140001000ull).U64(0).U64(0x10000);  // LockPrefix, MaxAlloc, VM threshold
    lc.U64(0);                                   // ProcessAffinityMask (offset 64)
    lc.U32(0x40000);                             // ProcessHeapFlags (offset 72)
    lc.U16(7).U16(0).U64(0x1400050A0ull);        // CSDVersion, DLF, EditList
    // A declared size of 0 changes nothing: every field is read at its fixed offset.
    lc.Put32(0, 0);
    Bytes file = ImageWithDirectory(true, IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, lc, 0).Build();
    ExpectGolden(LoadConfig<Pe64>(file), "image/loadconfig_pe32plus.txt");
}

TEST(LoadConfig, RunningIntoEndOfFileListsTheFieldsThatFit) {
    Bytes lc;
    lc.U32(0x40).U32(0x11).U16(1).U16(2).U32(0x33);
    Bytes file = ImageWithDirectory(false, IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, lc, 0x40).Build();
    // The file ends inside GlobalFlagsSet.
    file.Truncate(ImageBuilder(false).SectionFileOffset(0) + 18);
    EXPECT_EQ(LoadConfig<Pe32>(file),
              "Image Load Configuration Directory:\n"
              "  TimeDateStamp:                 11\n"
              "  Version:                       1.2\n"
              "  GlobalFlagsClear:              33\n"
              "  [truncated: past end of file]\n"
              "\n");
}

}  // namespace
}  // namespace tarsel::test
