// String tables under -R: IDs from the block ID, the 80-unit cut, escapes, damaged blocks.
#include <gtest/gtest.h>

#include <string>

#include "common/options.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/resource_builder.h"

namespace tarsel::test {
namespace {

// Turns on the details that -R asks for and leaves the other options at their defaults. The tests
// hand it to a ScopedOptions.
OptionsRecord WithDetails() {
    OptionsRecord o;
    o.listResourceDetails = 1;
    return o;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The digits count 0 to 9 over and over, so the place of a cut can be read from the text: 80 units
// end in 9, and the 81st is a 0 again.
std::u16string Digits(size_t n) {
    std::u16string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char16_t>(u'0' + i % 10);
    return s;
}

// The same digits as single bytes, which is how Digits looks in the report.
std::string NarrowDigits(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
    return s;
}

// A string's ID is (block ID - 1) * 16 plus its place in the block. Block 1 starts at 0000,
// "three" in block 0x100 is 0FF3, and block 0x1001 runs from 10000 to 1000F, past four digits. A
// named block has no number to compute IDs from.
ResourceNode StringTree() {
    // Digits(80) just fits the limit and Digits(81) is one over. The units 0x0141 and 0x0100 would
    // turn into an A and a terminator if the high bytes were dropped. The final | shows that the
    // control characters before it did not end the string.
    Bytes first = StringBlock({
        u"Hello, %s world",
        u"a\tb\r\n",
        Digits(80),
        Digits(81),
        u"\u0141\u0100z",  // low bytes 0x41 and 0x00
        u"",
        u"\x01\x1F\x7F|",
    });
    std::vector<std::u16string> third(16);
    third[0] = u"five digits";
    third[15] = u"last";
    return ResourceRoot({
        ResourceDir(
            6,
            {
                ResourceDir(u"NAMED", {ResourceData(0x409, StringBlock({u"not shown"}))}),
                ResourceDir(
                    1, {ResourceData(0x409, first), ResourceData(0x407, StringBlock({u"de"}))}),
                ResourceDir(0x100, {ResourceData(0x409, StringBlock({u"", u"", u"", u"three"}))}),
                ResourceDir(0x1001, {ResourceData(0x409, StringBlock(third))}),
            }),
    });
}

TEST(StringTables, EveryIdBlockWithItsStringsBothWidths) {
    ScopedOptions options(WithDetails());
    for (bool pe32plus : {false, true}) {
        ImageBuilder b(pe32plus);
        AddResourceSection(b, StringTree());
        ExpectGolden(ResourceReport(b.Build()), "resources/string_tables.txt");
    }
}

// The report ends with the last data entry and one empty line. The 13 characters compared are the
// 11 of "CodePage: 0" and two line ends.
TEST(StringTables, TreeAloneWithoutTheSwitch) {
    ImageBuilder b(false);
    AddResourceSection(b, StringTree());
    std::string text = ResourceReport(b.Build());
    EXPECT_EQ(text.find("String Table"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 13), "CodePage: 0\n\n");
}

// The data entry follows the 16-byte header and the 8-byte directory entry, at 0x18. Its own 16
// bytes put the data at 0x28, so at RVA 0x2028.
TEST(StringTables, DetailsWithoutStringsOrDialogsAddOneEmptyLine) {
    ScopedOptions options(WithDetails());
    ImageBuilder b(false);
    AddResourceSection(b, ResourceRoot({ResourceData(1, Bytes{1})}));
    EXPECT_EQ(ResourceReport(b.Build()),
              "Resources (RVA: 2000)\n"
              "ResDir (0) Entries:01 (Named:00, ID:01) \n"
              "    ID: 00000001  DataEntryOffs: 00000018\n"
              "    DataRVA: 02028  DataSize: 00001  CodePage: 0\n"
              "\n"
              "\n");
}

// Both files go through one run of the program, so strings gathered for the first must be gone
// before the second is reported. Two title lines show that the second file was really processed.
TEST(StringTables, SecondFileWithoutStringsShowsNone) {
    ImageBuilder with(false);
    AddResourceSection(with, StringTree());
    ImageBuilder without(true);
    AddResourceSection(without, ResourceRoot({ResourceDir(3, {})}));
    TempFile a(with.Build().span()), b(without.Build().span());
    RunResult r = RunTarsel({"-R", a.path(), b.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Count(r.out, "String Table\n"), 1u);
    EXPECT_EQ(Count(r.out, "  0000: Hello, %s world\n"), 1u);
    EXPECT_EQ(Count(r.out, "Resources (RVA: 2000)\n"), 2u);
}

// An image whose only string block is the last thing in the file, cut `keep` bytes after
// the block's start.
Bytes CutStringBlock(const Bytes& block, size_t keep) {
    ImageBuilder b(false);
    ResourceLayout layout;
    AddResourceSection(b,
                       ResourceRoot({ResourceDir(6, {ResourceDir(1, {ResourceData(0, block)})})}),
                       0x2000, &layout);
    Bytes file = b.Build();
    // The layout gives the data's offset within the section, so the section's file offset is
    // added. The data entry still states the full block size; the file alone is shorter.
    file.Truncate(b.SectionFileOffset(0) + layout.dataOffsets[0] + keep);
    return file;
}

std::string StringTablePart(const std::string& report) {
    size_t at = report.find("String Table\n");
    // Without a string table the whole report comes back, so a failed comparison shows what was
    // printed instead.
    return at == std::string::npos ? report : report.substr(at);
}

TEST(StringTables, StringsRunningPastTheEndStopTheBlock) {
    ScopedOptions options(WithDetails());
    Bytes longer = StringBlock({u"ab", Digits(100)});
    // "ab" takes 2 + 4 = 6 bytes and the next length 2, so 100 bytes of text remain, which is 50
    // of the 100 units. They print without dots, because the file ended before the 80-unit cut was
    // reached.
    EXPECT_EQ(StringTablePart(ResourceReport(CutStringBlock(longer, 6 + 2 + 100))),
              "String Table\n"
              "  0000: ab\n"
              "  0001: " +
                  NarrowDigits(50) +
                  "\n"
                  "  [truncated: past end of file]\n"
                  "\n"
                  "\n");
    // A length far beyond the block: 80 units show, the next length lies past the end.
    Bytes huge;
    // The next length would lie 2 + 2 * 0xFFFF = 0x20000 bytes into the block. The dots come from
    // the 80-unit cut and the note from that failed read.
    huge.U16(0xFFFF).Utf16(Digits(80));
    EXPECT_EQ(StringTablePart(ResourceReport(CutStringBlock(huge, huge.size()))),
              "String Table\n"
              "  0000: " +
                  NarrowDigits(80) +
                  "...\n"
                  "  [truncated: past end of file]\n"
                  "\n"
                  "\n");
}

TEST(StringTables, SharedBlocksCannotMultiplyTheOutput) {
    ScopedOptions options(WithDetails());
    // 3000 string blocks whose entries all lead to one language directory.
    const uint32_t blocks = 3000;
    // The STRING directory at 0x18 has a 16-byte header, so its entries start at 0x28 and take 8
    // bytes each. The language directory after them is 16 + 8 = 24 bytes and the data entry 16, so
    // `block` is where the strings begin.
    const uint32_t language = 0x28 + 8 * blocks;
    const uint32_t dataEntry = language + 24;
    const uint32_t block = dataEntry + 16;
    Bytes d;
    d.U32(0).U32(0).U32(0).U16(0).U16(1).U32(6).U32(0x80000018);  // root
    d.U32(0).U32(0).U32(0).U16(0).U16(blocks);                    // STRING at 0x18
    for (uint32_t i = 0; i < blocks; ++i) d.U32(i + 1).U32(0x80000000 | language);
    d.U32(0).U32(0).U32(0).U16(0).U16(1).U32(0x409).U32(dataEntry);
    // Each of the 16 strings takes 2 + 80 * 2 = 162 bytes, 2592 in all.
    d.U32(0x2000 + block).U32(16 * 162).U32(0).U32(0);
    std::vector<std::u16string> full(16, Digits(80));
    d.Append(StringBlock(full));

    ImageBuilder b(false);
    auto& s = b.AddSection(".rsrc", 0x2000, 0x40000040);
    s.content = d;
    b.SetDataDirectory(2, 0x2000, static_cast<uint32_t>(d.size()));
    // The tree is left out, so a note printed there does not enter the count.
    std::string text = StringTablePart(ResourceReport(b.Build()));
    EXPECT_EQ(Count(text, "  [stopped: more resource data than the file holds]\n"), 1u);
    // About 27 KB of file: the 2.6 KB block shows about ten times.
    EXPECT_LT(Count(text, ": 0123456789"), 16u * 15);
    // The lower bound matters too: a block shared by a few entries has to be shown for each of
    // them, not just the first time.
    EXPECT_GT(Count(text, ": 0123456789"), 16u * 5);
}

}  // namespace
}  // namespace tarsel::test
