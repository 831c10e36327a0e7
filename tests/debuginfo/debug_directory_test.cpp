// The debug directory table, the debug data pointers, and the miscellaneous, CodeView
// signature and COFF header dumps.
#include "debuginfo/debug_directory.h"

#include <gtest/gtest.h>

#include "debuginfo/debug_test_util.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

// The defaulted size lets a test name just a type and a file pointer, as in {2, 0x40}.
struct Entry {
    uint32_t type;
    uint32_t pointerToRawData;
    uint32_t sizeOfData = 0x10;
};

// A directory of `entries` at offset 0x10, then `tail` bytes of padding.
Bytes Directory(const std::vector<Entry>& entries, size_t tail = 0x40) {
    // Sixteen zero bytes come first because PrintDirectory passes 0x10 as the directory's offset,
    // so the two must change together.
    Bytes b;
    b.Zeros(0x10);
    for (uint16_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // These eight fields fill the 28 bytes of one entry, which is why the tests count sizes in
        // multiples of 28. Values derived from the index make a swapped or repeated column
        // visible: entry 5 gets 000000C5, 5F000005, major 1 and minor 5.
        b.U32(0xC0 + i).U32(0x5F000000 + i).U16(i / 4).U16(i).U32(e.type).U32(e.sizeOfData);
        // The address is kept apart from the file pointer, so 0x40 prints as 00003040 under
        // Address and 00000040 under FilePtr.
        b.U32(0x3000 + e.pointerToRawData).U32(e.pointerToRawData);
    }
    b.Zeros(tail);
    return b;
}

// The directory size is a separate argument so that a test can claim fewer or more bytes than the
// entries fill. When given, `found` is overwritten with this call's result, not merged with what
// it held.
std::string PrintDirectory(const Bytes& file, uint32_t size, DebugDataFound* found = nullptr) {
    ExactBuffer buffer(file);
    return Capture([&] {
        TextReport report;
        DebugDataFound f = PrintDebugDirectory(report, buffer.view(), 0x10, size);
        if (found) *found = f;
    });
}

TEST(DebugDirectory, EveryTypeNameAndTheLastEntryOfATypeWins) {
    std::vector<Entry> entries;
    for (uint32_t type = 0; type <= 9; ++type) entries.push_back({type, 0x100 + 4 * type});
    entries.push_back({0x10, 0x200});
    entries.push_back({2, 0x204});  // a second CODEVIEW entry
    // The pointers must lie inside the file to be remembered. Twelve entries end at 0x160, so the
    // default tail would end the file at 0x1A0, before the second CODEVIEW entry's 0x204.
    Bytes file = Directory(entries, 0x200);
    DebugDataFound found;
    ExpectGolden(PrintDirectory(file, 28 * 12, &found), "debug/directory_types.txt");
    EXPECT_TRUE(found.coffSymbolsHeader);
    EXPECT_EQ(found.coffSymbolsHeader.offset, 0x104u);
    EXPECT_EQ(found.codeView.offset, 0x204u);
    EXPECT_EQ(found.misc.offset, 0x110u);
}

// With --modern the types after 8 have their published names; past the last one, "???".
TEST(DebugDirectory, ModernTypeNames) {
    ScopedOptions modern;
    Options.modern = 1;
    std::vector<Entry> entries;
    for (uint32_t type = 0; type <= 21; ++type) entries.push_back({type, 0x300 + 4 * type});
    Bytes file = Directory(entries, 0x400);
    ExpectGolden(PrintDirectory(file, 28 * 22), "debug/directory_types_modern.txt");
}

// 27 bytes hold no whole entry, so not even the heading is printed. 28 and 30 bytes both hold one,
// and the two spare bytes are ignored.
TEST(DebugDirectory, SizeCountsWholeEntriesOnly) {
    Bytes file = Directory({{2, 0x40}});
    DebugDataFound found;
    EXPECT_EQ(PrintDirectory(file, 27, &found), "");
    EXPECT_FALSE(found.codeView);
    std::string one = PrintDirectory(file, 28);
    EXPECT_EQ(one,
              "Debug Formats in File\n"
              "  Type            Size     Address  FilePtr  Charactr TimeDate Version\n"
              "  --------------- -------- -------- -------- -------- -------- --------\n"
              "  CODEVIEW        00000010 00003040 00000040 000000C0 5F000000 0.00\n");
    EXPECT_EQ(PrintDirectory(file, 30), one);
}

// One `found` is reused on purpose: a type missing from the later directory must come back unset.
// The last call has a CODEVIEW entry in the file but a size of 0, so it is not read.
TEST(DebugDirectory, EachDirectorySaysWhatItHolds) {
    DebugDataFound found;
    PrintDirectory(Directory({{1, 0x40}, {2, 0x40}, {4, 0x40}}), 3 * 28, &found);
    ASSERT_TRUE(found.coffSymbolsHeader && found.codeView && found.misc);
    PrintDirectory(Directory({{3, 0x40}}), 28, &found);
    EXPECT_FALSE(found.coffSymbolsHeader || found.codeView || found.misc);
    PrintDirectory(Directory({{2, 0x40}}), 0, &found);
    EXPECT_FALSE(found.codeView);
}

TEST(DebugDirectory, DataOutsideTheFileIsNotRemembered) {
    // 0x10 bytes, two entries and 0x40 bytes after them: the MISC data would begin at the
    // first byte after the file.
    Bytes file = Directory({{2, 0x10000}, {4, 0x88}});
    // Guards the boundary: with 0x88 bytes the last valid offset is 0x87, so a MISC pointer of
    // 0x88 is the smallest that must be rejected.
    ASSERT_EQ(file.size(), 0x88u);
    DebugDataFound found;
    std::string out = PrintDirectory(file, 2 * 28, &found);
    // The row is still listed with its pointer as stored; just the remembered location is dropped.
    EXPECT_NE(out.find("  CODEVIEW        00000010 00013000 00010000"), std::string::npos) << out;
    EXPECT_FALSE(found.codeView);
    EXPECT_FALSE(found.misc);
}

TEST(DebugDirectory, RowsPastTheEndOfTheFileEndWithTheNote) {
    Bytes file = Directory({{1, 0x20}, {2, 0x20}}, 0);
    // Leaves the second entry one byte short. Its data pointer, 0x20, is inside the file, so
    // codeView stays unset because of the cut row and not because of its pointer.
    file.Truncate(0x10 + 28 + 27);
    DebugDataFound found;
    // The size claims over 153 million entries, so the end of the file has to stop the walk.
    std::string out = PrintDirectory(file, 0xFFFFFFFF, &found);
    EXPECT_EQ(out.substr(out.find("  COFF")),
              "  COFF            00000010 00003020 00000020 000000C0 5F000000 0.00\n"
              "  [truncated: past end of file]\n");
    EXPECT_TRUE(found.coffSymbolsHeader);
    EXPECT_FALSE(found.codeView);
}

// Takes the printer as a function pointer, so one helper serves the dumps that share this
// signature. The offset counts from the start of the file.
std::string PrintAt(void (*print)(Report&, ByteView, uint64_t), const Bytes& file, uint64_t offset) {
    ExactBuffer buffer(file);
    return Capture([&] {
        TextReport report;
        print(report, buffer.view(), offset);
    });
}

TEST(DebugDirectory, MiscellaneousInformation) {
    Bytes exe;
    // The length field claims 0x110 bytes, far more than the file has, yet no note is expected:
    // the name ends at its NUL.
    exe.Zeros(4).U32(1).U32(0x110).U8(0).Zeros(3).Str("hello.exe").Zeros(3);
    EXPECT_EQ(PrintAt(PrintMiscDebugInfo, exe, 4),
              "Miscellaneous Debug Information\n"
              "  hello.exe\n");
    Bytes other;
    other.U32(7).U32(0x10).U32(0).Zeros(4);
    EXPECT_EQ(PrintAt(PrintMiscDebugInfo, other, 0),
              "Unknown Miscellaneous Debug Information type: 7\n");
    // A name that runs into the end of the file prints what is there.
    Bytes cut;
    cut.U32(1).U32(0x110).U32(0).Str("hello.e", false);
    EXPECT_EQ(PrintAt(PrintMiscDebugInfo, cut, 0),
              "Miscellaneous Debug Information\n"
              "  hello.e\n"
              "  [truncated: past end of file]\n");
    // Four bytes remain, enough for the type but not for the 12 bytes before the name, so neither
    // a title nor an unknown type line comes before the note.
    EXPECT_EQ(PrintAt(PrintMiscDebugInfo, cut, cut.size() - 4),
              "  [truncated: past end of file]\n");
}

TEST(DebugDirectory, CodeViewSignatures) {
    Bytes rsds;
    rsds.Str("RSDS", false).Zeros(20);
    // The signature is printed as a little-endian number, so the characters appear reversed: R is
    // 52 and ends up last.
    EXPECT_EQ(PrintAt(PrintCodeViewSignature, rsds, 0),
              "CodeView Signature: 53445352\n"
              "New format Visual Studio .NET (or later) debug information\n");
    Bytes other;
    other.Str("ABCDEFGH", false);
    EXPECT_EQ(PrintAt(PrintCodeViewSignature, other, 0),
              "CodeView Signature: 44434241\n"
              "Unhandled CodeView Information format ABCD\n");
    // A zero byte ends the characters early; control characters are escaped.
    Bytes shortSig{'A', 0x07, 0, 'D'};
    EXPECT_EQ(PrintAt(PrintCodeViewSignature, shortSig, 0),
              "CodeView Signature: 44000741\n"
              "Unhandled CodeView Information format A\\x07\n");
    // From offset 1 three bytes remain, one short of a signature.
    EXPECT_EQ(PrintAt(PrintCodeViewSignature, shortSig, 1), "  [truncated: past end of file]\n");
}

TEST(DebugDirectory, NbSignaturesGoToTheCodeViewDump) {
    for (const char* sig : {"NB10", "NB11", "NB09"}) {
        Bytes nb;
        // A minimal directory: offset 8 points just past these first two fields, to a 16-byte
        // header with 12-byte entries and a count of 0. The dump can thus reach its entries
        // heading without a note.
        nb.Str(sig, false).U32(8).U16(16).U16(12).U32(0).U32(0).U32(0);
        std::string out = PrintAt(PrintCodeViewSignature, nb, 0);
        // Builds the little-endian hex from the digits, since the ASCII code of a digit is 3
        // followed by that digit: NB10 gives 3031424E.
        std::string head = std::string("CodeView Signature: 3") + sig[3] + "3" + sig[2] +
                           "424E\n== CodeView Info at offset 00000000==\n";
        EXPECT_EQ(out.substr(0, head.size()), head);
        EXPECT_NE(out.find(std::string("Signature: ") + sig + "\n"), std::string::npos);
        EXPECT_NE(out.find("OMFDirEntries:\n"), std::string::npos);
    }
}

TEST(DebugDirectory, CoffDebugInfoHeader) {
    Bytes h;
    h.Zeros(8);
    for (uint32_t v : {0x12u, 0x20u, 0x3u, 0x1F8u, 0x1000u, 0x1FFFu, 0x2000u, 0x2FFFu}) h.U32(v);
    EXPECT_EQ(PrintAt(PrintCoffDebugInfoHeader, h, 8),
              "COFF Debug Info Header\n"
              "  NumberOfSymbols:      00000012\n"
              "  LvaToFirstSymbol:     00000020\n"
              "  NumberOfLinenumbers:  00000003\n"
              "  LvaToFirstLinenumber: 000001F8\n"
              "  RvaToFirstByteOfCode: 00001000\n"
              "  RvaToLastByteOfCode:  00001FFF\n"
              "  RvaToFirstByteOfData: 00002000\n"
              "  RvaToLastByteOfData:  00002FFF\n");
    // From offset 12 there are 28 of the 32 header bytes. The title is printed, but none of the
    // seven fields that would fit.
    EXPECT_EQ(PrintAt(PrintCoffDebugInfoHeader, h, 12),
              "COFF Debug Info Header\n"
              "  [truncated: past end of file]\n");
}

}  // namespace
}  // namespace tarsel::test
