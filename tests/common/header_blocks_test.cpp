// Edge cases of the shared header blocks: file header, section table, optional header
// lines, and the time text.
#include <gtest/gtest.h>

#include "report/output_buffer.h"
#include "common/file_header.h"
#include "common/output.h"
#include "common/section_table.h"
#include "common/time_text.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

// The text that f(report) prints, through the shape-checking renderer.
template <class F>
std::string Capture(F&& f) {
    StringSink sink;
    // The printers write to one global sink, so the local StringSink has to be attached before f
    // runs and detached before it goes out of scope.
    SetOutputSink(&sink);
    ShapeReport report;
    f(report);
    report.CheckClosed();
    // Flushing has to come before the sink is detached, or text still held in the output buffer
    // would be missing from the returned string.
    FlushOutput();
    SetOutputSink(nullptr);
    EXPECT_EQ(report.Faults(), std::vector<std::string>{});
    return sink.text;
}

// Builds the 20 bytes of a COFF file header field by field. The section count is 1 although no
// section follows, because only the header itself is handed to the printer.
std::string FileHeaderText(uint16_t machine, uint32_t stamp, uint16_t characteristics) {
    Bytes b;
    b.U16(machine).U16(1).U32(stamp).U32(0).U32(0).U16(0).U16(characteristics);
    return Capture([&](Report& out) {
        PrintFileHeader(out, *ByteView(b.data(), b.size()).At<IMAGE_FILE_HEADER>(0));
    });
}

TEST(FileHeader, StampsMachinesAndFlags) {
    struct Case {
        uint16_t machine;
        uint32_t stamp;
        uint16_t characteristics;
        std::vector<std::string> lines;  // expected among the output lines
    };
    // Stamps 0 and 0xFFFFFFFF have no date and show <?>, while 1 is already one second past the
    // epoch. 0x80000000 is one above the largest signed 32-bit value, so its 2038 date holds only
    // if the stamp is read as unsigned. 0x0022 is 0x0002 + 0x0020, and only the first of these has
    // a classic name.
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
        // The added newline ties the match to the end of the line, so extra text after the
        // expected words fails.
        for (const auto& line : c.lines) EXPECT_NE(out.find(line + "\n"), std::string::npos) << out;
    }
    // 0x0020 has no name, and flags 0 print no flag line: the block ends at Characteristics.
    std::string large = FileHeaderText(0x014C, 0, 0x0020);
    const std::string last = "\n  Characteristics:              0020\n";
    // Guards the subtraction below: with output shorter than the expected tail, the unsigned
    // difference would wrap and substr would throw instead of reporting a failure.
    ASSERT_GE(large.size(), last.size());
    EXPECT_EQ(large.substr(large.size() - last.size()), last);
}

// Writes `count` identical 40-byte section headers, so printed rows can differ only in their
// section number. A count of 0 leaves the buffer empty. An eight-character name fills its field
// and leaves no NUL behind it.
std::string SectionText(uint32_t characteristics, uint32_t count, bool image,
                        const char* name = ".text") {
    Bytes b;
    for (uint32_t i = 0; i < count; ++i) {
        b.Field(name, 8, '\0').U32(0x10).U32(0x1000).U32(0x200).U32(0x400).U32(0).U32(0);
        b.U16(0).U16(0).U32(characteristics);
    }
    return Capture([&](Report& out) {
        PrintSectionTable(out, ByteView(b.data(), b.size()), 0, count, image);
    });
}

TEST(SectionTable, AlignmentLooksAtThreeBitsOnly) {
    struct Case {
        uint32_t characteristics;
        const char* decoded;
    };
    // The alignment sits in bits 20 to 23, and the classic decoding keeps the lower three of them.
    // Field value 5 means 2^(5-1) = 16 bytes. Value 8 masks to 0 and gives the default, 9 masks to
    // 1 and gives 1 byte, and 0xF masks to 7 and gives 64 bytes.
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
        // Each expected text starts with six spaces and ends with a newline, while names are only
        // two spaces apart. A surplus name anywhere in the line therefore breaks the match.
        EXPECT_NE(out.find(c.decoded), std::string::npos) << out;
    }
}

TEST(SectionTable, NumbersNamesAndLabels) {
    // Ten headers show that section numbers print in hexadecimal, 0A for the tenth. The name
    // .textbss also checks that reading stops after eight characters, since the header's next
    // field follows it directly.
    std::string ten = SectionText(0, 10, false, ".textbss");
    EXPECT_NE(ten.find("  0A .textbss  PhysAddr: 00000010  VirtAddr:  00001000\n"), std::string::npos);
    EXPECT_EQ(SectionText(0, 0, true), "Section Table\n");
    // The printer gets no string table position, so a name of the form /4 stays as stored and is
    // padded to the eight-character column.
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
    // Three outcomes for the classic DLL flags: 0 adds no line, 0x2000 adds its name on an
    // indented line, and 0x0040, which has no classic name, leaves an empty line.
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
        // Including the start of the stack reserve line pins what follows the flags, so an
        // unexpected extra flag line is caught.
        EXPECT_NE(out.find(c.expected + "  stack reserve size"), std::string::npos) << out;
        // No entries under the heading.
        EXPECT_NE(out.find("  RVAs & sizes                  0\n\nData Directory\n\nSection Table\n"),
                  std::string::npos)
            << out;
    }
}

// With --modern a machine keeps its classic name where it has one and takes its published
// name otherwise; the classic table is untouched.
TEST(FileHeader, ModernMachineNames) {
    struct Case {
        uint16_t machine;
        const char* classic;
        const char* modern;
    };
    const Case cases[] = {
        {0x014C, "i386", "i386"},     {0x8664, "x64", "x64"},
        {0xAA64, "ARM64", "ARM64"},   {0x01C0, "ARM", "ARM"},
        {0x0160, "R3000 big endian", "R3000 big endian"},
        {0x01C2, "unknown", "THUMB"}, {0x01C4, "unknown", "ARMNT"},
        {0xA641, "unknown", "ARM64EC"}, {0xA64E, "unknown", "ARM64X"},
        {0x5064, "unknown", "RISCV64"}, {0x6264, "unknown", "LOONGARCH64"},
        {0x0EBC, "unknown", "EBC"},   {0x0284, "unknown", "ALPHA64"},
        {0x0000, "unknown", "unknown"}, {0x1234, "unknown", "unknown"},
    };
    for (const auto& c : cases) {
        // Both lookups are called directly while the option is still unset, so the modern names
        // here do not depend on Options.modern.
        EXPECT_STREQ(MachineName(c.machine), c.classic) << std::hex << c.machine;
        EXPECT_STREQ(ModernMachineName(c.machine), c.modern) << std::hex << c.machine;
    }
    // Options is global and the classic tests expect modern to be off, so the change must not
    // outlast this scope.
    ScopedOptions modern;
    Options.modern = 1;
    // 0x0062 is 0x0002 + 0x0020 + 0x0040: two named flags and one shown as a number, in ascending
    // bit order.
    std::string text = FileHeaderText(0x01C4, 0, 0x0062);
    EXPECT_NE(text.find("  Machine:                      01C4 (ARMNT)\n"), std::string::npos) << text;
    // 0x0020 has its published name, 0x0040 (reserved) shows as a number.
    EXPECT_NE(text.find("  Characteristics:              0062\n"
                        "    EXECUTABLE_IMAGE\n"
                        "    LARGE_ADDRESS_AWARE\n"
                        "    0x0040\n"),
              std::string::npos)
        << text;
}

TEST(SectionTable, ModernAlignmentUsesTheWholeField) {
    ScopedOptions modern;
    Options.modern = 1;
    struct Case {
        uint32_t characteristics;
        const char* decoded;
    };
    // With all four bits used, field value n from 1 to 14 means 2^(n-1) bytes: 8 gives 128, 9
    // gives 256 and 0xE gives 8192. Value 0 is the default and 0xF prints a question mark. In the
    // last row the unnamed bit 0x2000 appears as a number after the named flags but before the
    // alignment.
    const Case cases[] = {
        {0x00000000, "      ALIGN_DEFAULT(16)\n"},
        {0x00500000, "      ALIGN_16BYTES\n"},
        {0x00800000, "      ALIGN_128BYTES\n"},
        {0x00900000, "      ALIGN_256BYTES\n"},
        {0x60E00020, "      CODE  EXECUTE  READ  ALIGN_8192BYTES\n"},
        {0x00F00000, "      ?\n"},
        {0x40002040, "      INITIALIZED_DATA  READ  0x00002000  ALIGN_DEFAULT(16)\n"},
    };
    for (const auto& c : cases) {
        Bytes b;
        // Name, 28 zero bytes and the flags make up one 40-byte header, which puts the
        // characteristics at offset 36.
        b.Field(".x", 8, '\0').Zeros(28).U32(c.characteristics);
        std::string text = Capture([&](Report& out) {
            PrintSectionTable(out, ByteView(b.data(), b.size()), 0, 1, false);
        });
        EXPECT_NE(text.find(c.decoded), std::string::npos) << std::hex << c.characteristics << text;
    }
}

TEST(OptionalHeader, ModernSubsystemsAndDllFlags) {
    ScopedOptions modern;
    Options.modern = 1;
    struct Case {
        uint16_t subsystem;
        uint16_t dllFlags;
        std::string expected;  // the text from the Subsystem line to the stack reserve line
    };
    // Flags print from the lowest bit up, one per line. 0xC160 splits into 0x0020, 0x0040, 0x0100,
    // 0x4000 and 0x8000, which gives the five names in that order. Subsystem 15 has no name even
    // in this mode, although 14 and 16 do.
    const Case cases[] = {
        {0, 0,
         "  Subsystem                     0000 (unknown)\n"
         "  DLL flags                     0000\n"},
        {3, 0x0040,
         "  Subsystem                     0003 (Windows character)\n"
         "  DLL flags                     0040\n"
         "    DYNAMIC_BASE\n"},
        {10, 0xC160,
         "  Subsystem                     000A (EFI_APPLICATION)\n"
         "  DLL flags                     C160\n"
         "    HIGH_ENTROPY_VA\n"
         "    DYNAMIC_BASE\n"
         "    NX_COMPAT\n"
         "    GUARD_CF\n"
         "    TERMINAL_SERVER_AWARE\n"},
        {16, 0x3E80,
         "  Subsystem                     0010 (WINDOWS_BOOT_APPLICATION)\n"
         "  DLL flags                     3E80\n"
         "    FORCE_INTEGRITY\n"
         "    NO_ISOLATION\n"
         "    NO_SEH\n"
         "    NO_BIND\n"
         "    APPCONTAINER\n"
         "    WDM_DRIVER\n"},
        {15, 0x0011,
         "  Subsystem                     000F (unknown)\n"
         "  DLL flags                     0011\n"
         "    0x0001\n"
         "    0x0010\n"},
        // The reserved bits fall in bit order among the named ones.
        {2, 0x8171,
         "  Subsystem                     0002 (Windows GUI)\n"
         "  DLL flags                     8171\n"
         "    0x0001\n"
         "    0x0010\n"
         "    HIGH_ENTROPY_VA\n"
         "    DYNAMIC_BASE\n"
         "    NX_COMPAT\n"
         "    TERMINAL_SERVER_AWARE\n"},
        {8, 0, "  Subsystem                     0008 (NATIVE_WINDOWS)\n"},
        {9, 0, "  Subsystem                     0009 (WINDOWS_CE_GUI)\n"},
        {11, 0, "  Subsystem                     000B (EFI_BOOT_SERVICE_DRIVER)\n"},
        {12, 0, "  Subsystem                     000C (EFI_RUNTIME_DRIVER)\n"},
        {13, 0, "  Subsystem                     000D (EFI_ROM)\n"},
        {14, 0, "  Subsystem                     000E (XBOX)\n"},
    };
    for (const auto& c : cases) {
        ImageBuilder b(false);
        b.subsystem = c.subsystem;
        b.dllCharacteristics = c.dllFlags;
        std::string out = DumpToString(b.Build());
        std::string wanted = c.expected;
        // Entries that list the DLL flags must run straight into the stack reserve line. The short
        // entries end at the Subsystem line, which the DLL flags line follows, so appending the
        // text there would make them fail.
        if (wanted.find("DLL flags") != std::string::npos) wanted += "  stack reserve size";
        EXPECT_NE(out.find(wanted), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace tarsel::test
