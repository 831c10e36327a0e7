// Edge cases of the shared header blocks: file header, section table, optional header
// lines, and the time text.
#include <gtest/gtest.h>

#include "common/file_header.h"
#include "common/output.h"
#include "common/section_table.h"
#include "common/time_text.h"
#include "support/golden.h"
#include "support/image_builder.h"

namespace tarsel::test {
namespace {

template <class F>
std::string Capture(F&& f) {
    StringSink sink;
    SetOutputSink(&sink);
    f();
    FlushOutput();
    SetOutputSink(nullptr);
    return sink.text;
}

std::string FileHeaderText(uint16_t machine, uint32_t stamp, uint16_t characteristics) {
    Bytes b;
    b.U16(machine).U16(1).U32(stamp).U32(0).U32(0).U16(0).U16(characteristics);
    return Capture([&] { PrintFileHeader(*ByteView(b.data(), b.size()).At<IMAGE_FILE_HEADER>(0)); });
}

TEST(FileHeader, StampsMachinesAndFlags) {
    struct Case {
        uint16_t machine;
        uint32_t stamp;
        uint16_t characteristics;
        std::vector<std::string> lines;  // expected among the output lines
    };
    const Case cases[] = {
        {0x014C, 0, 0, {"  TimeDateStamp:                00000000 -> <?>"}},
        {0x014C, 0xFFFFFFFF, 0, {"  TimeDateStamp:                FFFFFFFF -> <?>"}},
        {0x014C, 1, 0, {"  TimeDateStamp:                00000001 -> Thu Jan 01 00:00:01 1970"}},
        {0x014C, 0x80000000, 0, {"  TimeDateStamp:                80000000 -> Tue Jan 19 03:14:08 2038"}},
        {0x01C4, 0, 0, {"  Machine:                      01C4 (unknown)"}},
        {0xAA64, 0, 0, {"  Machine:                      AA64 (ARM64)"}},
        {0x014C, 0, 0x0022, {"    EXECUTABLE_IMAGE"}},
        {0x014C, 0, 0x0010, {"    AGGRESIVE_WS_TRIM"}},
    };
    for (const auto& c : cases) {
        std::string out = FileHeaderText(c.machine, c.stamp, c.characteristics);
        for (const auto& line : c.lines) EXPECT_NE(out.find(line + "\n"), std::string::npos) << out;
    }
    // 0x0020 has no name, and flags 0 print no flag line: the block ends at Characteristics.
    std::string large = FileHeaderText(0x014C, 0, 0x0020);
    const std::string last = "\n  Characteristics:              0020\n";
    ASSERT_GE(large.size(), last.size());
    EXPECT_EQ(large.substr(large.size() - last.size()), last);
}

std::string SectionText(uint32_t characteristics, uint32_t count, bool image,
                        const char* name = ".text") {
    Bytes b;
    for (uint32_t i = 0; i < count; ++i) {
        b.Field(name, 8, '\0').U32(0x10).U32(0x1000).U32(0x200).U32(0x400).U32(0).U32(0);
        b.U16(0).U16(0).U32(characteristics);
    }
    return Capture([&] { PrintSectionTable(ByteView(b.data(), b.size()), 0, count, image); });
}

TEST(SectionTable, AlignmentLooksAtThreeBitsOnly) {
    struct Case {
        uint32_t characteristics;
        const char* decoded;
    };
    const Case cases[] = {
        {0x60000020, "      CODE  EXECUTE  READ  ALIGN_DEFAULT(16)\n"},
        {0x00500060, "      CODE  INITIALIZED_DATA  ALIGN_16BYTES\n"},
        {0x00800000, "      ALIGN_DEFAULT(16)\n"},  // 128 bytes: only three bits are looked at
        {0x00900000, "      ALIGN_1BYTES\n"},       // 256 bytes
        {0x00002000, "      ALIGN_DEFAULT(16)\n"},  // a bit without a name
        {0xFFFFFFFF,
         "      DSECT  NOLOAD  GROUP  NO_PAD  COPY  CODE  INITIALIZED_DATA  UNINITIALIZED_DATA  "
         "OTHER  INFO  OVER  REMOVE  COMDAT  PROTECTED  FARDATA  SYSHEAP  PURGEABLE  LOCKED  "
         "PRELOAD  NRELOC_OVFL  DISCARDABLE  NOT_CACHED  NOT_PAGED  SHARED  EXECUTE  READ  WRITE  "
         "ALIGN_64BYTES\n"},
    };
    for (const auto& c : cases) {
        std::string out = SectionText(c.characteristics, 1, true);
        EXPECT_NE(out.find(c.decoded), std::string::npos) << out;
    }
}

TEST(SectionTable, NumbersNamesAndLabels) {
    std::string ten = SectionText(0, 10, false, ".textbss");
    EXPECT_NE(ten.find("  0A .textbss  PhysAddr: 00000010  VirtAddr:  00001000\n"), std::string::npos);
    EXPECT_EQ(SectionText(0, 0, true), "Section Table\n");
    std::string longName = SectionText(0, 1, false, "/4");
    EXPECT_NE(longName.find("  01 /4        PhysAddr:"), std::string::npos);
}

TEST(OptionalHeader, SubsystemDllFlagsAndDirectoryCount) {
    struct Case {
        uint16_t subsystem;
        uint16_t dllFlags;
        uint32_t rvaCount;
        std::string expected;  // the text from the Subsystem line to the data directory heading
    };
    const Case cases[] = {
        {4, 0, 0,
         "  Subsystem                     0004 (unknown)\n"
         "  DLL flags                     0000\n"},
        {1, 0x2000, 0,
         "  Subsystem                     0001 (Native)\n"
         "  DLL flags                     2000\n"
         "                                WDM_DRIVER\n"},
        {7, 0x0040, 0,
         "  Subsystem                     0007 (Posix character)\n"
         "  DLL flags                     0040\n\n"},
    };
    for (const auto& c : cases) {
        ImageBuilder b(false);
        b.subsystem = c.subsystem;
        b.dllCharacteristics = c.dllFlags;
        b.numberOfRvaAndSizes = c.rvaCount;
        std::string out = DumpToString(b.Build());
        EXPECT_NE(out.find(c.expected + "  stack reserve size"), std::string::npos) << out;
        // No entries under the heading.
        EXPECT_NE(out.find("  RVAs & sizes                  0\n\nData Directory\n\nSection Table\n"),
                  std::string::npos)
            << out;
    }
}

}  // namespace
}  // namespace tarsel::test
