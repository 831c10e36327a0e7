// The load configuration as --modern shows it: the Size line, the fixed lines, then every
// later field that the directory's Size covers, GuardFlags with its flag names.
#include <gtest/gtest.h>

#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kDataRva = 0x2000;

// A load configuration of `length` bytes in which every byte holds the low eight bits of its
// own offset, so that each value of the report shows where its field lies (SecurityCookie of
// PE32 at 60 reads 3F3E3D3C); then the Size and GuardFlags fields set as given.
Bytes PatternLoadConfig(bool pe32plus, uint32_t length, uint32_t size, uint32_t guardFlags) {
    Bytes lc;
    for (uint32_t i = 0; i < length; ++i) lc.U8(static_cast<uint8_t>(i));
    lc.Put32(0, size);
    uint32_t guardFlagsOffset = pe32plus ? 144 : 88;
    if (guardFlagsOffset + 4 <= length) lc.Put32(guardFlagsOffset, guardFlags);
    return lc;
}

Bytes ImageWithLoadConfig(bool pe32plus, const Bytes& lc) {
    ImageBuilder b(pe32plus);
    b.AddSection(".rdata", kDataRva, 0x40000040).content = lc;
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, kDataRva, 0x40);
    return b.Build();
}

template <class W>
std::string ModernLoadConfig(const Bytes& file) {
    OptionsRecord o;
    o.modern = 1;
    ScopedOptions scoped(o);
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintLoadConfig(report, image);
    });
}

TEST(ModernLoadConfig, WholePe32Directory) {
    // CF_INSTRUMENTED, CF_FUNCTION_TABLE_PRESENT, CF_LONGJUMP_TABLE_PRESENT, a bit without a
    // name and two extra bytes per guard function table entry.
    Bytes file = ImageWithLoadConfig(false, PatternLoadConfig(false, 0xC0, 0xC0, 0x20210500));
    ExpectGolden(ModernLoadConfig<Pe32>(file), "image/loadconfig_modern_pe32.txt");
}

TEST(ModernLoadConfig, WholePe32PlusDirectory) {
    // EH_CONTINUATION_TABLE_PRESENT, XFG_ENABLED, CFW_INSTRUMENTED; no function table.
    Bytes file = ImageWithLoadConfig(true, PatternLoadConfig(true, 0x140, 0x140, 0x00C00200));
    ExpectGolden(ModernLoadConfig<Pe64>(file), "image/loadconfig_modern_pe32plus.txt");
}

// A PE32+ load configuration as a linker given /DEPENDENTLOADFLAG:0x800 writes it: the
// loader looks for the image's imports in System32 only.
TEST(ModernLoadConfig, DependentLoadFlagsNameTheSearchDirectories) {
    Bytes lc;
    lc.Zeros(0x94);
    lc.Put32(0, 0x94);         // Size: through GuardFlags
    lc.Put16(78, 0x0800);      // DependentLoadFlags, after CSDVersion
    lc.Put64(88, 0x140003000);  // SecurityCookie
    lc.Put32(144, 0x00000100);  // GuardFlags: CF_INSTRUMENTED
    Bytes file = ImageWithLoadConfig(true, lc);
    ExpectGolden(ModernLoadConfig<Pe64>(file), "image/loadconfig_dependent_load_flags.txt");
}

// The lines from DependentLoadFlags up to EditList, for each value (PE32: offset 54).
TEST(ModernLoadConfig, DependentLoadFlagsLines) {
    const std::pair<uint16_t, const char*> kCases[] = {
        {0x0000, "  DependentLoadFlags:            0\n"},
        {0x1100,
         "  DependentLoadFlags:            1100\n"
         "    DLL_LOAD_DIR\n"
         "    DEFAULT_DIRS\n"},
        {0x4600,
         "  DependentLoadFlags:            4600\n"
         "    APPLICATION_DIR\n"
         "    USER_DIRS\n"
         "    SYSTEM32_NO_FORWARDER\n"},
        // LOAD_LIBRARY_SAFE_CURRENT_DIRS and the bits that no search flag uses have no name.
        {0xA001,
         "  DependentLoadFlags:            A001\n"
         "    0x0001\n"
         "    0x2000\n"
         "    0x8000\n"},
    };
    for (const auto& [flags, lines] : kCases) {
        SCOPED_TRACE(flags);
        Bytes lc;
        lc.Zeros(0x40);
        lc.Put32(0, 0x40);
        lc.Put16(54, flags);
        std::string out = ModernLoadConfig<Pe32>(ImageWithLoadConfig(false, lc));
        size_t from = out.find("  DependentLoadFlags:");
        size_t to = out.find("  EditList:");
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        EXPECT_EQ(out.substr(from, to - from), lines);
        // The classic report leaves the field out.
        ScopedOptions classic;
        Options.modern = 0;
        std::string plain = CaptureBlock<Pe32>(ImageWithLoadConfig(false, lc), [](const auto& i) {
            TextReport report;
            PrintLoadConfig(report, i);
        });
        EXPECT_EQ(plain.find("DependentLoadFlags"), std::string::npos);
    }
}

// The line that closes the block's fields for a given Size and file length.
struct SizeCase {
    const char* what;
    bool pe32plus;
    uint32_t size;
    uint32_t length;  // bytes of the directory inside the file
    const char* lastLine;
};

const SizeCase kSizeCases[] = {
    {"Size ends inside a field: that field is left out", true, 0x96, 0x140,
     "  CodeIntegrity.Flags:                      9594\n"},
    {"Size ends before the first later field", false, 0x30, 0xC0,
     "  EditList:                      3B3A3938\n"},
    {"Size ends with the first later field", false, 0x40, 0xC0,
     "  SecurityCookie:                           3F3E3D3C\n"},
    {"Size beyond the published structure: its fields, nothing more", true, 0x200, 0x200,
     "  GuardMemcpyFunctionPointer:               3F3E3D3C3B3A3938\n"},
    {"Size covers fields past the end of the file", false, 0xC0, 100,
     "  CodeIntegrity.CatalogOffset:              63626160\n"
     "  [truncated: past end of file]\n"},
};

TEST(ModernLoadConfig, LaterFieldsEndWhereSizeOrTheFileEnds) {
    for (const SizeCase& c : kSizeCases) {
        SCOPED_TRACE(c.what);
        Bytes file =
            ImageWithLoadConfig(c.pe32plus, PatternLoadConfig(c.pe32plus, c.length, c.size, 0));
        if (c.length < 0x200)
            file.Truncate(ImageBuilder(c.pe32plus).SectionFileOffset(0) + c.length);
        std::string out = c.pe32plus ? ModernLoadConfig<Pe64>(file) : ModernLoadConfig<Pe32>(file);
        char sizeLine[64];
        std::snprintf(sizeLine, sizeof sizeLine, "  Size:                          %X\n", c.size);
        EXPECT_EQ(out.substr(0, out.find('\n', 36) + 1),
                  std::string("Image Load Configuration Directory:\n") + sizeLine);
        std::string tail = std::string(c.lastLine) + "\n";
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    }
}

}  // namespace
}  // namespace tarsel::test
