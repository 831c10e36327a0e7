// The resource tree: directory and data entry lines, labels, and walks over damaged trees.
#include <gtest/gtest.h>

#include <string>

#include "resources/resource_names.h"
#include "resources/resources.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/resource_builder.h"

namespace tarsel::test {
namespace {

// Named and ID entries at every level, type IDs with and without table names, a data entry
// right under the root, header versions and characteristics, a branch four levels deep.
ResourceNode StandardTree() {
    // These nodes are locals because their header fields are set after construction and before
    // they go into the root's list. The name with a tab makes the label deal with a control
    // character.
    ResourceNode icons =
        ResourceDir(3, {
                           ResourceDir(1, {ResourceData(0x409, Bytes{1, 2, 3, 4}, 1252)}),
                           ResourceDir(u"APP\tICON", {ResourceData(0x407, Bytes{5, 6}),
                                                      ResourceData(u"NEUTRAL", Bytes{7}, 0xFDE9)}),
                       });
    icons.minorVersion = 3;
    icons.characteristics = 0x00A0B0C0;
    // The last character lies outside the 16-bit range, so the stored name holds a surrogate pair
    // that the label has to join.
    ResourceNode named =
        ResourceDir(u"Ünïcode\U0001F600", {ResourceDir(7, {ResourceData(0, Bytes{8})})});
    named.majorVersion = 2;
    named.minorVersion = 1;
    named.timeDateStamp = 0x12345678;  // never printed
    // Type 10, then 1, then 2 are directories and the data entry 3 sits on the fourth level, one
    // deeper than the usual type, name and language levels.
    ResourceNode deep =
        ResourceDir(10, {ResourceDir(1, {ResourceDir(2, {ResourceData(3, Bytes{9})})})});
    // The entry 0x50 is a leaf directly under the root. Types 0 and 13 have placeholder names, 24
    // a real one and 25 none, as TypeNamesClassicAndModern spells out. 0x7FFFFFFF is the largest
    // ID that keeps the high bit clear, the bit that marks a name.
    return ResourceRoot({
        ResourceData(0x50, Bytes{0xAA, 0xBB, 0xCC}),
        icons,
        named,
        ResourceDir(0, {ResourceDir(1, {ResourceData(0, Bytes{1})})}),
        ResourceDir(13, {ResourceDir(1, {ResourceData(0, Bytes{1})})}),
        ResourceDir(24, {ResourceDir(1, {ResourceData(0x409, Bytes{1})})}),
        ResourceDir(25, {ResourceDir(0x7FFFFFFF, {ResourceData(0xFFFF, Bytes{1})})}),
        deep,
    });
}

// Both widths are compared with one golden file, so the report must not vary with the optional
// header's format. The .text section comes first, so the resource directory has to be found by its
// RVA and not by taking the first section.
TEST(ResourceTree, StandardTreeBothWidths) {
    for (bool pe32plus : {false, true}) {
        ImageBuilder b(pe32plus);
        b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(16);
        AddResourceSection(b, StandardTree(), 0x3000);
        ExpectGolden(ResourceReport(b.Build()), "resources/standard_tree.txt");
    }
}

// 300 entries print as 12C and 26 as 1A, while the zero named entries are padded to 00. The last
// of the 300 has ID 299, which is 0000012B in the eight-digit ID column.
TEST(ResourceTree, CountsPrintInHexWithAtLeastTwoDigits) {
    std::vector<ResourceNode> many, some;
    for (uint32_t i = 0; i < 300; ++i) many.push_back(ResourceData(i, Bytes{0}));
    for (uint32_t i = 0; i < 26; ++i) some.push_back(ResourceData(i, Bytes{0}));
    ImageBuilder b(false);
    AddResourceSection(b, ResourceRoot({ResourceDir(1, many), ResourceDir(2, some)}));
    std::string text = ResourceReport(b.Build());
    EXPECT_NE(text.find("\n    ResDir (CURSOR) Entries:12C (Named:00, ID:12C) \n"),
              std::string::npos);
    EXPECT_NE(text.find("\n    ResDir (BITMAP) Entries:1A (Named:00, ID:1A) \n"),
              std::string::npos);
    EXPECT_NE(text.find("        ID: 0000012B  DataEntryOffs: "), std::string::npos);
}

// Two ways to have no directory: none stated at all, and an RVA that falls in no section. Both
// give an empty report, without even the title line. RootPastTheEnd is the contrast: there the
// section is found, so the title is printed.
TEST(ResourceTree, NothingWithoutALocatableDirectory) {
    ImageBuilder none(false);
    EXPECT_EQ(ResourceReport(none.Build()), "");

    ImageBuilder outside(false);
    AddResourceSection(outside, ResourceRoot({}), 0x2000);
    // Set after the section is added, so that this RVA is the one the built image carries. Index 2
    // is the resource entry of the PE data directories.
    outside.SetDataDirectory(2, 0x9000, 0x10);  // in no section
    EXPECT_EQ(ResourceReport(outside.Build()), "");
}

// With --modern the type table names 23 (HTML), the one published type it leaves unnamed.
TEST(ResourceNames, TypeNamesClassicAndModern) {
    struct Case {
        uint32_t id;
        const char* classic;
        const char* modern;  // nullptr: no row, the label is the hexadecimal ID
    };
    const Case cases[] = {
        {0, "???_0", "???_0"},   {9, "ACCELERATORS", "ACCELERATORS"}, {13, "???_13", "???_13"},
        {23, "???_23", "HTML"}, {24, "MANIFEST", "MANIFEST"},         {25, nullptr, nullptr},
    };
    for (int modern = 0; modern <= 1; ++modern) {
        // Declared inside the loop and ahead of the assignment, so its scope covers the change to
        // the global Options and ends with each pass.
        ScopedOptions s;
        Options.modern = modern;
        for (const auto& c : cases) {
            const char* want = modern ? c.modern : c.classic;
            const char* got = ResourceTypeName(c.id);
            // A missing row is a null pointer, so the pointer itself is checked. The other rows
            // compare text, because the returned pointer need not be the address of the literal
            // here.
            if (!want) {
                EXPECT_EQ(got, nullptr) << c.id;
            } else {
                EXPECT_STREQ(got, want) << c.id;
            }
        }
    }
}

TEST(ResourceNames, Utf16BecomesUtf8CutWhole) {
    struct Case {
        // The capacity counts the terminator: "abcdef" with 4 leaves room for three bytes. U+1F600
        // takes four bytes, so after "a" it needs 1 + 4 + 1 = 6; with 5 it is dropped whole.
        std::u16string units;
        size_t capacity;
        std::string expected;
    };
    const Case cases[] = {
        {u"abc", 64, "abc"},
        {u"\u00E9\u20AC", 64, "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", 64, "\xF0\x9F\x98\x80"},  // a surrogate pair joined
        {u"a\xD800"
         u"b",
         64,
         "a\xEF\xBF\xBD"
         "b"},                              // high surrogate alone
        {u"\xDC00", 64, "\xEF\xBF\xBD"},    // low surrogate alone
        {u"a\xD83D", 64, "a\xEF\xBF\xBD"},  // high surrogate at the end
        {u"abcdef", 4, "abc"},              // capacity less the terminator
        {u"ab\u00E9", 4, "ab"},             // a sequence is never split
        {u"a\U0001F600", 5, "a"},
        {u"a\U0001F600", 6, "a\xF0\x9F\x98\x80"},
        {u"", 1, ""},
    };
    for (const Case& c : cases) {
        Bytes units;
        units.Utf16(c.units);
        // The span counts code units, not bytes, and views the storage of `units`, which therefore
        // has to stay alive and unchanged until the conversion is done.
        std::span<const le16> span(reinterpret_cast<const le16*>(units.vec().data()),
                                   c.units.size());
        // Must hold at least the largest capacity in the table, 64.
        char out[64];
        // The result is the number of bytes written without the terminator, so out[n] has to be
        // the NUL. With capacity 1 and no input that is out[0].
        size_t n = Utf16ToUtf8(span, out, c.capacity);
        EXPECT_EQ(std::string(out, n), c.expected) << "capacity " << c.capacity;
        EXPECT_EQ(out[n], '\0');
    }
}

// The same name stands at three levels because directory labels and data entry names are cut at
// different lengths.
TEST(ResourceNames, LongNamesAreCutToTheirBuffers) {
    std::u16string longName(200, u'N');
    longName[0] = u'\u00E9';  // two bytes, so the cut falls after 61 more characters
    ImageBuilder b(false);
    AddResourceSection(
        b, ResourceRoot({ResourceDir(
               longName, {ResourceDir(longName, {ResourceData(longName, Bytes{1})})})}));
    std::string text = ResourceReport(b.Build());
    // 2 + 61 = 63 bytes, which with the terminator fill 64.
    std::string dirLabel = "\xC3\xA9" + std::string(61, 'N');
    // 2 + 125 = 127 bytes, which with the terminator fill 128.
    std::string entryName = "\xC3\xA9" + std::string(125, 'N');
    EXPECT_NE(text.find("    ResDir (" + dirLabel + ") Entries:01"), std::string::npos) << text;
    EXPECT_NE(text.find("        ResDir (" + dirLabel + ") Entries:01"), std::string::npos);
    EXPECT_NE(text.find("            Name: " + entryName + "  DataEntryOffs: "), std::string::npos);
}

// ---- Damaged trees ------------------------------------------------------------------------

// An image whose resource section holds exactly `data` (the file ends with it when
// `rawSize` is its size).
Bytes ImageWithResourceBytes(const Bytes& data, int64_t rawSize = -1) {
    ImageBuilder b(false);
    auto& s = b.AddSection(".rsrc", 0x2000, 0x40000040);
    s.content = data;
    s.rawSize = rawSize;
    // The directory states the full size of `data` even when the file is cut shorter, so a reader
    // has to check against the file and cannot rely on the stated size.
    b.SetDataDirectory(2, 0x2000, static_cast<uint32_t>(data.size()));
    Bytes file = b.Build();
    // Index 0 is the resource section, the one section in this image. A negative rawSize leaves
    // the file as built.
    if (rawSize >= 0) file.Truncate(b.SectionFileOffset(0) + static_cast<size_t>(rawSize));
    return file;
}

// A directory header with the given counts.
Bytes& Directory(Bytes& b, uint16_t named, uint16_t ids) {
    // 4 + 4 + 2 + 2 + 2 + 2 = 16 bytes. The buffer is returned so that the 8-byte entries, a name
    // or ID and then an offset, can be chained on. The counts are written as given and need not
    // match the entries that follow.
    return b.U32(0).U32(0).U16(0).U16(0).U16(named).U16(ids);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The high bit of the second field marks a subdirectory and the other bits are its offset from the
// start of the resources. 0x80000000 therefore leads back to the root, which is still being
// walked.
TEST(DamagedResourceTree, DirectoryContainingItselfIsNotEnteredAgain) {
    Bytes d;
    Directory(d, 0, 1).U32(5).U32(0x80000000);
    EXPECT_EQ(ResourceReport(ImageWithResourceBytes(d)),
              "Resources (RVA: 2000)\n"
              "ResDir (0) Entries:01 (Named:00, ID:01) \n"
              "    [not entered: directory loop or nesting too deep]\n"
              "\n");
}

// The root takes 16 + 8 = 24 bytes, so the second directory starts at 0x18. Each of its two
// entries gets a note of its own: refusing the first does not end the walk over its siblings.
TEST(DamagedResourceTree, DirectoryPointingAtAnAncestorIsNotEntered) {
    Bytes d;
    Directory(d, 0, 1).U32(6).U32(0x80000018);                         // root -> 0x18
    Directory(d, 0, 2).U32(1).U32(0x80000000).U32(2).U32(0x80000018);  // -> root, -> itself
    EXPECT_EQ(ResourceReport(ImageWithResourceBytes(d)),
              "Resources (RVA: 2000)\n"
              "ResDir (0) Entries:01 (Named:00, ID:01) \n"
              "    --------------------------------------------------------------\n"
              "    ResDir (STRING) Entries:02 (Named:00, ID:02) \n"
              "        [not entered: directory loop or nesting too deep]\n"
              "        [not entered: directory loop or nesting too deep]\n"
              "\n");
}

TEST(DamagedResourceTree, ChainDeeperThanTheLimitStops) {
    Bytes d;
    // A directory with one entry is 24 bytes long, so directory i leads to offset 24 * (i + 1). No
    // offset repeats on the way down, which leaves the depth limit as the reason to stop.
    for (uint32_t i = 0; i < 40; ++i) Directory(d, 0, 1).U32(i).U32(0x80000000 | (24 * (i + 1)));
    std::string text = ResourceReport(ImageWithResourceBytes(d));
    EXPECT_EQ(Count(text, "ResDir ("), 33u);  // the root and 32 levels below it
    // A label comes from the entry in the parent: the directory at level 32 is reached through ID
    // 31, hence 1F. Indentation is four spaces a level, and the note stands where a child at level
    // 33 would.
    std::string last = std::string(4 * 32, ' ') + "ResDir (1F) Entries:01 (Named:00, ID:01) \n" +
                       std::string(4 * 33, ' ') +
                       "[not entered: directory loop or nesting too deep]\n\n";
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// The counts add up to 0x1FFFE entries, but the file ends at 0x28, after the 16-byte header and
// three 8-byte entries.
TEST(DamagedResourceTree, CountsOfFFFFStopAtTheEndOfTheFile) {
    Bytes d;
    Directory(d, 0xFFFF, 0xFFFF);
    // Every byte after the header reads as entries; the data entries overlap them.
    d.U32(1).U32(0x18).U32(0x2000).U32(4).U32(0).U32(0);
    // The entries fall under the named count yet print as IDs, because the high bit of the name
    // field decides. Data entries are read where the offsets lead: the one at 0x18 is the second
    // directory entry seen again, and the one at 4 takes its code page from offset 12, where the
    // two FFFF counts lie.
    EXPECT_EQ(ResourceReport(ImageWithResourceBytes(d, 0x28)),
              "Resources (RVA: 2000)\n"
              "ResDir (0) Entries:1FFFE (Named:FFFF, ID:FFFF) \n"
              "    ID: 00000001  DataEntryOffs: 00000018\n"
              "    DataRVA: 02000  DataSize: 00004  CodePage: 0\n"
              "    ID: 00002000  DataEntryOffs: 00000004\n"
              "    DataRVA: 00000  DataSize: 00000  CodePage: FFFFFFFF\n"
              "    ID: 00000000  DataEntryOffs: 00000000\n"
              "    DataRVA: 00000  DataSize: 00000  CodePage: 0\n"
              "    [truncated: past end of file]\n"
              "\n");
}

TEST(DamagedResourceTree, NamesAndDataEntriesPastTheEnd) {
    Bytes d;
    // 16 bytes of header and three entries end at 0x28, where the data entry starts; its 16 bytes
    // end at 0x38, where the name starts. The name's length and its single unit end at 0x3C, the
    // size passed below.
    Directory(d, 2, 1);
    d.U32(0x80000038).U32(0x28);         // a name that runs past the end
    d.U32(0x80001000).U32(0x50);         // a name and a data entry outside the file
    d.U32(3).U32(0x80000040);            // a subdirectory outside the file
    d.U32(0x2100).U32(1).U32(0).U32(0);  // the data entry at 0x28
    d.U16(0xFFFF).U16('Z');              // 0xFFFF units stated, one in the file
    // An unreadable name prints as (null) and the entry goes on. The first note belongs to the
    // data entry at 0x50, the second to the subdirectory at 0x40, so neither ends the walk early.
    EXPECT_EQ(ResourceReport(ImageWithResourceBytes(d, 0x3C)),
              "Resources (RVA: 2000)\n"
              "ResDir (0) Entries:03 (Named:02, ID:01) \n"
              "    Name: Z  DataEntryOffs: 00000028\n"
              "    DataRVA: 02100  DataSize: 00001  CodePage: 0\n"
              "    Name: (null)  DataEntryOffs: 00000050\n"
              "    [truncated: past end of file]\n"
              "    [truncated: past end of file]\n"
              "\n");
}

// The section is there but has no bytes in the file, so the title appears and not even the root's
// header can be read.
TEST(DamagedResourceTree, RootPastTheEnd) {
    EXPECT_EQ(ResourceReport(ImageWithResourceBytes(Bytes().Zeros(16), 0)),
              "Resources (RVA: 2000)\n"
              "[truncated: past end of file]\n"
              "\n");
}

TEST(DamagedResourceTree, SharedSubdirectoriesCannotMultiplyTheOutput) {
    // 24 directories, each with two entries leading to the next: 2^24 paths.
    Bytes d;
    // Each directory is 16 + 2 * 8 = 32 bytes and leads forward only, and 24 levels stay within
    // the limit of 32. Neither the loop check nor the depth check applies, so the total amount of
    // work has to be bounded separately.
    for (uint32_t i = 0; i < 24; ++i) {
        uint32_t next = 0x80000000 | (32 * (i + 1));
        Directory(d, 0, 2).U32(1).U32(next).U32(2).U32(next);
    }
    // An empty directory at 32 * 24 = 0x300 ends the chain, so the last offset leads to valid
    // data.
    Directory(d, 0, 0);
    std::string text = ResourceReport(ImageWithResourceBytes(d));
    // One note, although the walk is many levels deep when it stops: the outer levels have to
    // unwind without adding theirs or going on with their second entries.
    EXPECT_EQ(Count(text, "[stopped: more resource data than the file holds]\n"), 1u);
    EXPECT_LT(Count(text, "\n"), 200u);  // the 0x400 bytes of data allow 128 entries
    std::string tail = "[stopped: more resource data than the file holds]\n\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

}  // namespace
}  // namespace tarsel::test
