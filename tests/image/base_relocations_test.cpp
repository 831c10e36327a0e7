// The base relocations (-B).
#include <gtest/gtest.h>

#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kRelocRva = 0x5000;

Bytes& Block(Bytes& b, uint32_t pageRva, uint32_t sizeOfBlock,
             std::initializer_list<uint16_t> slots) {
    b.U32(pageRva).U32(sizeOfBlock);
    for (uint16_t s : slots) b.U16(s);
    return b;
}

// The directory's Size is the length of `reloc` unless `size` is given.
ImageBuilder ImageWithRelocations(bool pe32plus, const Bytes& reloc, int64_t size = -1) {
    ImageBuilder b(pe32plus);
    b.AddSection(".reloc", kRelocRva, 0x42000040).content = reloc;
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_BASERELOC, kRelocRva,
                       size < 0 ? static_cast<uint32_t>(reloc.size()) : static_cast<uint32_t>(size));
    return b;
}

template <class W>
std::string Relocs(const Bytes& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintBaseRelocations(report, image);
    });
}

TEST(BaseRelocations, BlocksAndEntryTypes) {
    Bytes r;
    Block(r, 0x1000, 8, {});                                   // a header and no entries
    Block(r, 0x2000, 0x0C, {0x3010, 0x0000});                  // HIGHLOW +0x10, ABSOLUTE
    Block(r, 0x3000, 0x10, {0x4020, 0x007F, 0x1004, 0x2008});  // HIGHADJ (7F), HIGH, LOW
    Block(r, 0x4000, 0x0A, {0x4100});                          // HIGHADJ in the last slot
    // An odd size: (0x0D - 8) / 2 = 2 entries, the next block 0x0D bytes on.
    Block(r, 0x5000, 0x0D, {0x5004, 0x6008}).U8(0xEE);
    Block(r, 0x6000, 0x14, {0x7000, 0x8002, 0x9004, 0xA006, 0xF008, 0x0000});
    Block(r, 0, 0x0C, {0x3000, 0});  // page 0 ends the listing
    Block(r, 0x7000, 0x0C, {0x3000, 0});
    ExpectGolden(Relocs<Pe32>(ImageWithRelocations(false, r).Build()), "image/reloc_blocks.txt");
}

TEST(BaseRelocations, Dir64EntriesAreUnknown) {
    Bytes r;
    Block(r, 0x11000, 0x10, {0xA008, 0xA010, 0xA7F8, 0x0000}).Zeros(8);
    ExpectGolden(Relocs<Pe64>(ImageWithRelocations(true, r).Build()), "image/reloc_dir64.txt");
}

TEST(BaseRelocations, EndMarksStopQuietly) {
    const std::string blockLine =
        "Virtual Address: 00001000  size: 0000000C\n"
        "  00001004 HIGHLOW\n"
        "  00001000 ABSOLUTE\n";
    struct Case {
        const char* what;
        uint32_t pageRva, sizeOfBlock;
    };
    for (const Case& c :
         {Case{"size 0", 0x2000, 0}, Case{"page 0", 0, 0x10}, Case{"size below 8", 0x2000, 7}}) {
        Bytes r;
        Block(r, 0x1000, 0x0C, {0x3004, 0});
        Block(r, c.pageRva, c.sizeOfBlock, {0x3000, 0x3000});
        EXPECT_EQ(Relocs<Pe32>(ImageWithRelocations(false, r).Build()),
                  "base relocations:\n\n" + blockLine)
            << c.what;
    }
}

// The relocation data fills its section to the end of the file, and the directory's Size
// reaches past it: the damaged last block claims more entries than the file holds, and the
// walk stops at the end of the file.
TEST(BaseRelocations, BlockRunningIntoEndOfFile) {
    constexpr uint32_t kPastTheEnd = 0x10000;
    Bytes r;
    Block(r, 0x1000, 0x0C, {0x3004, 0x3008});
    Block(r, 0x2000, 0xFFFFFFF0, {0x3010, 0x3020});
    // Where the .reloc data starts in the file: the same for every one-section image.
    const uint32_t relocOffset = ImageWithRelocations(false, r).SectionFileOffset(0);
    Bytes file = ImageWithRelocations(false, r, kPastTheEnd).Build();
    file.Truncate(relocOffset + r.size());
    ExpectGolden(Relocs<Pe32>(file), "image/reloc_truncated.txt");

    // A block header cut by the end of the file, and a HIGHADJ whose parameter slot is.
    Bytes header;
    Block(header, 0x1000, 0x0C, {0x3004, 0x3008}).U32(0x2000);
    file = ImageWithRelocations(false, header, kPastTheEnd).Build();
    file.Truncate(relocOffset + header.size());
    EXPECT_EQ(Relocs<Pe32>(file),
              "base relocations:\n\n"
              "Virtual Address: 00001000  size: 0000000C\n"
              "  00001004 HIGHLOW\n"
              "  00001008 HIGHLOW\n"
              "  [truncated: past end of file]\n");
    Bytes highadj;
    Block(highadj, 0x1000, 0x0A, {0x4010});
    file = ImageWithRelocations(false, highadj, kPastTheEnd).Build();
    file.Truncate(relocOffset + highadj.size());
    EXPECT_EQ(Relocs<Pe32>(file),
              "base relocations:\n\n"
              "Virtual Address: 00001000  size: 0000000A\n"
              "  00001010 HIGHADJ\n"
              "  [truncated: past end of file]\n");
}

// The blocks lie inside the directory's Size. Signed images put the certificate table
// right after them: the walk must not read it as more blocks.
TEST(BaseRelocations, WalkEndsAtTheDirectorySize) {
    Bytes r;
    Block(r, 0x1000, 0x0C, {0x3004, 0x0000});
    Block(r, 0x2000, 0x10, {0x3010, 0x3020, 0x3030, 0x0000});
    const auto blocks = static_cast<uint32_t>(r.size());
    // A WIN_CERTIFICATE (dwLength, revision 0x200, type 2) and its first bytes.
    r.U32(0x5C0).U16(0x0200).U16(0x0002).U32(0x82A00530).U32(0x0906092A);
    ExpectGolden(Relocs<Pe64>(ImageWithRelocations(true, r, blocks).Build()),
                 "image/reloc_directory_end.txt");

    const std::string first =
        "base relocations:\n\n"
        "Virtual Address: 00001000  size: 0000000C\n"
        "  00001004 HIGHLOW\n"
        "  00001000 ABSOLUTE\n";
    const std::string second = "Virtual Address: 00002000  size: 00000010\n";
    struct Case {
        const char* what;
        uint32_t size;
        std::string expected;
    };
    for (const Case& c : {
             // Fewer than 8 bytes left after a block end the walk.
             Case{"4 bytes after the first block", 0x0C + 4, first},
             Case{"7 bytes after the first block", 0x0C + 7, first},
             // A block running past the end lists the entries inside, then the walk ends.
             Case{"second block cut after 2 entries", 0x0C + 8 + 4,
                  first + second + "  00002010 HIGHLOW\n  00002020 HIGHLOW\n"},
             Case{"second block cut inside an entry", 0x0C + 8 + 5,
                  first + second + "  00002010 HIGHLOW\n  00002020 HIGHLOW\n"},
             Case{"second block header alone", 0x0C + 8, first + second},
             // Size 0: no block at all.
             Case{"size 0", 0, "base relocations:\n\n"},
         }) {
        EXPECT_EQ(Relocs<Pe32>(ImageWithRelocations(false, r, c.size).Build()), c.expected)
            << c.what;
    }
}

TEST(BaseRelocations, AbsentOrUnlocatablePrintsNothing) {
    Bytes r;
    Block(r, 0x1000, 0x0C, {0x3004, 0});
    ImageBuilder none = ImageWithRelocations(true, r);
    none.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_BASERELOC, 0, 0x0C);
    EXPECT_EQ(Relocs<Pe64>(none.Build()), "");
    ImageBuilder outside = ImageWithRelocations(true, r);
    outside.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_BASERELOC, 0x9000, 0x0C);
    EXPECT_EQ(Relocs<Pe64>(outside.Build()), "");
}

// With --modern every type has its published name for the image's machine: one block of
// all sixteen types (HIGHADJ taking its parameter slot) per machine.
TEST(BaseRelocations, ModernTypeNamesByMachine) {
    ScopedOptions modern;
    Options.modern = 1;
    std::string text;
    for (uint16_t machine : {IMAGE_FILE_MACHINE_I386, IMAGE_FILE_MACHINE_AMD64,
                             IMAGE_FILE_MACHINE_ARMNT, IMAGE_FILE_MACHINE_R4000,
                             IMAGE_FILE_MACHINE_RISCV64, IMAGE_FILE_MACHINE_LOONGARCH32,
                             IMAGE_FILE_MACHINE_LOONGARCH64}) {
        Bytes r;
        r.U32(0x1000).U32(8 + 2 * 17);
        for (uint16_t type = 0; type < 16; ++type) {
            r.U16(static_cast<uint16_t>(type << 12 | type * 0x10));
            if (type == 4) r.U16(0x0123);
        }
        ImageBuilder b = ImageWithRelocations(true, r);
        b.machine = machine;
        char heading[32];
        FormatTo(heading, sizeof heading, "machine %04X:\n", unsigned{machine});
        text += heading + Relocs<Pe64>(b.Build());
    }
    ExpectGolden(text, "image/reloc_types_modern.txt");
}

}  // namespace
}  // namespace tarsel::test
