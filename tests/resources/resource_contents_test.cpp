// With --modern: the decoded resource contents of the images built from resources.rc and
// modern.rc (tests/data/resources/build.sh), and of images whose contents are damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/options.h"
#include "support/fixture_export.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/resource_builder.h"

namespace tarsel::test {
namespace {

std::string ModernReport(const Bytes& image, bool details) {
    OptionsRecord o;
    o.modern = 1;
    o.listResourceDetails = details ? 1 : 0;
    ScopedOptions options(o);
    ExportFixture(image.span());  // a fuzzing seed, when seeds are being collected
    return ResourceReport(image);
}

Bytes SourceImage(const char* path) {
    Bytes image;
    image.Append(ReadSourceBytes(path));
    return image;
}

struct GoldenCase {
    const char* image;
    bool details;
    const char* golden;
};

TEST(ResourceContents, FixtureImages) {
    const GoldenCase cases[] = {
        {"tests/data/resources/mingw-x64-modern.exe", true, "resources/modern-details.txt"},
        {"tests/data/resources/mingw-x64-modern.exe", false, "resources/modern-blocks.txt"},
        {"tests/data/resources/mingw-x86-modern.exe", true, "resources/modern-details-pe32.txt"},
        {"tests/data/resources/mingw-x64-resources.exe", true, "resources/modern-classic.txt"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.golden);
        ExpectGolden(ModernReport(SourceImage(c.image), c.details), c.golden);
    }
}


// ---- Decoded contents of single resources ------------------------------------------------

namespace detail {

// The report part below the tree for an image holding one resource of `type` (name 1,
// language 0409) with the given bytes.
std::string BelowTree(uint32_t type, const Bytes& data) {
    ResourceNode root = ResourceRoot({ResourceDir(type, {ResourceDir(1, {ResourceData(0x409, data)})})});
    ImageBuilder b(false);
    AddResourceSection(b, root);
    std::string text = ModernReport(b.Build(), true);
    size_t end = text.find("\n\n");
    return end == std::string::npos ? text : text.substr(end + 2);
}

Bytes FixedInfo(uint32_t flagsMask, uint32_t flags) {
    Bytes b;
    b.U32(0xFEEF04BD).U32(0x10000);
    b.U32(0x00010002).U32(0x00030004);  // file version 1.2.3.4
    b.U32(0x00050006).U32(0x00070008);  // product version 5.6.7.8
    b.U32(flagsMask).U32(flags);
    b.U32(0x40004).U32(3).U32(2);  // NT_WINDOWS32, a keyboard driver
    b.U32(0x01020304).U32(0x05060708);
    return b;
}

Bytes Text(std::u16string_view s) {
    Bytes b;
    b.Utf16(s).U16(0);
    return b;
}

Bytes Translations() {
    Bytes b;
    b.U16(0x409).U16(1200).U16(0x411).U16(932);
    return b;
}

Bytes Version(const std::vector<Bytes>& strings) {
    return VersionBlock(
        u"VS_VERSION_INFO", 0, FixedInfo(0x3F, 0x21 | 0x40), 52,
        {VersionBlock(u"StringFileInfo", 1, {}, 0,
                      {VersionBlock(u"040904B0", 1, {}, 0, strings)}),
         VersionBlock(u"VarFileInfo", 1, {}, 0,
                      {VersionBlock(u"Translation", 0, Translations(), 8, {})})});
}

const char* const kFixedLines =
    "Version Information (ID 1, language 0409):\n"
    "  FileVersion:                  1.2.3.4\n"
    "  ProductVersion:               5.6.7.8\n"
    "  FileFlags:                    00000061 (DEBUG SPECIALBUILD)\n"
    "  FileOS:                       00040004 (NT_WINDOWS32)\n"
    "  FileType:                     00000003 (DRV)\n"
    "  FileSubtype:                  00000002 (KEYBOARD)\n"
    "  FileDate:                     0102030405060708\n";

Bytes Cut(Bytes b, size_t size) {
    b.Truncate(size);
    return b;
}

// The lines of NestedMenu(40): pop-ups as deep as the tree may nest, then the note.
std::string TooDeepMenuText() {
    std::string text = "Menus\n  Menu (ID 1, language 0409):\n";
    for (int depth = 0; depth <= 32; ++depth) {
        text += std::string(4 + 2 * depth, ' ') + "popup flags 0090: P\n";
    }
    return text + std::string(4 + 2 * 32, ' ') + "[stopped: menu nesting too deep]\n\n";
}

Bytes WithLength(Bytes b, size_t at, uint16_t length) {
    b.Put16(at, length);
    return b;
}

// Nested classic pop-ups, `depth` of them, around one item.
Bytes NestedMenu(int depth) {
    Bytes b;
    b.U16(0).U16(0);
    for (int i = 0; i < depth; ++i) b.U16(0x0090).Utf16(u"P").U16(0);
    b.U16(0x0080).U16(7).Utf16(u"I").U16(0);
    return b;
}

Bytes MessageTable(uint32_t low, uint32_t high, const std::vector<Bytes>& entries) {
    Bytes b;
    b.U32(1).U32(low).U32(high).U32(16);
    for (const Bytes& e : entries) b.Append(e);
    return b;
}

Bytes MessageEntry(uint16_t length, uint16_t flags, const Bytes& text) {
    Bytes b;
    b.U16(length).U16(flags).Append(text);
    return b;
}

}  // namespace detail

struct ContentCase {
    const char* what;
    uint32_t type;
    Bytes data;
    std::string expected;
};

TEST(ResourceContents, DecodedAndDamagedResources) {
    using namespace detail;
    const std::string truncated = "[truncated: past end of file]\n";
    Bytes sound = Version({VersionBlock(u"Comments", 1, Text(u"a\tb\x01"), 5, {}),
                           VersionBlock(u"Name", 1, Text(u"\u0416\U0001F600"), 4, {})});
    const std::string soundText = std::string(kFixedLines) +
                                  "  StringFileInfo 040904B0:\n"
                                  "    Comments: a\\tb\\x01\n"
                                  "    Name: \xD0\x96\xF0\x9F\x98\x80\n"
                                  "  Translation: 0409/04B0 0411/03A4\n\n";
    // Offsets in `sound`: the root header, its fixed info (40 to 92), StringFileInfo at 92
    // (key of 15 units, so its StringTable at 128), that table's first String at 152.
    const ContentCase cases[] = {
        {"sound version information", 16, sound, soundText},
        {"root length past the data", 16, WithLength(sound, 0, 0xFFF0),
         soundText.substr(0, soundText.size() - 1) + "  " + truncated + "\n"},
        {"string length too short to move on", 16, WithLength(sound, 152, 0),
         std::string(kFixedLines) + "  StringFileInfo 040904B0:\n  " + truncated + "\n"},
        {"string table past its parent", 16, WithLength(sound, 128, 0x2000),
         std::string(kFixedLines) +
             "  StringFileInfo 040904B0:\n"
             "    Comments: a\\tb\\x01\n"
             "    Name: \xD0\x96\xF0\x9F\x98\x80\n  " +
             truncated + "\n"},
        {"fixed info cut short", 16, Cut(sound, 60),
         "Version Information (ID 1, language 0409):\n  " + truncated + "\n"},
        {"manifest of control characters", 24, Bytes().Str("a\x01z\r\n\tb\x7f", false),
         "Manifest (ID 1, language 0409):\n  a\\x01z\n  \\tb\\x7F\n\n"},
        {"manifest of C1 controls, encoded and raw", 24, Bytes().Str("<\xC2\x85\x9B>", false),
         "Manifest (ID 1, language 0409):\n  <\\u0085\\x9B>\n\n"},
        {"manifest in UTF-16, big-endian", 24,
         Bytes{0xFE, 0xFF, 0x00, '<', 0x04, 0x16, 0x00, '>'},
         "Manifest (ID 1, language 0409):\n  <\xD0\x96>\n\n"},
        {"message entry of length zero", 11,
         MessageTable(5, 6, {MessageEntry(8, 0, Bytes().Str("ok\r\n", false)),
                             MessageEntry(0, 0, {})}),
         "Message Tables\n  Message Table (ID 1, language 0409):\n"
         "    00000005: ok\\r\\n\n    " + truncated + "\n"},
        {"message entry past the data", 11,
         MessageTable(1, 1, {MessageEntry(200, 1, Text(u"\u0416x"))}),
         "Message Tables\n  Message Table (ID 1, language 0409):\n"
         "    00000001: \xD0\x96x\n    " + truncated + "\n"},
        {"message IDs beyond the entries", 11,
         MessageTable(0xFFFFFFFE, 0xFFFFFFFF, {MessageEntry(8, 0, Bytes().Str("abc"))}),
         "Message Tables\n  Message Table (ID 1, language 0409):\n"
         "    FFFFFFFE: abc\n    " + truncated + "\n"},
        {"menu nested too deep", 4, NestedMenu(40), TooDeepMenuText()},
        {"menu without its last item", 4, Cut(NestedMenu(1), 14),
         "Menus\n  Menu (ID 1, language 0409):\n"
         "    popup flags 0090: P\n      item 7 flags 0080\n      " + truncated + "\n"},
        {"accelerators without their last entry", 9,
         Bytes().U16(0x09).U16('O').U16(5).U16(0),
         "Accelerators\n  Accelerators (ID 1, language 0409):\n"
         "    flags 0009  key 004F  id 5  VIRTKEY CONTROL\n    " + truncated + "\n"},
        {"icon group with fewer entries than counted", 14,
         Bytes().U16(0).U16(1).U16(3).U8(0).U8(32).U8(16).U8(0).U16(1).U16(4).U32(0x2E8).U16(9),
         "Icon Groups\n  Icon Group (ID 1, language 0409):\n"
         "    width 0  height 32  colours 16  planes 1  bits 4  size 002E8  icon 9\n    " +
             truncated + "\n"},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BelowTree(c.type, c.data), c.expected + "\n");
    }
}

TEST(ResourceContents, StringTablesInEveryLanguage) {
    Bytes english = StringBlock({u"", u"a\x01\tb", u"\U0001F600\u0416", u"\xD800x"});
    Bytes japanese = StringBlock({u"\u65E5\u672C"});
    Bytes cut = StringBlock({u"one", u"two"});
    cut.Truncate(2 + 6 + 2 + 2);  // the second string ends past the data entry's size
    ResourceNode root = ResourceRoot({ResourceDir(
        6, {ResourceDir(1, {ResourceData(0x409, english), ResourceData(0x411, japanese)}),
            ResourceDir(2, {ResourceData(0x409, cut)})})});
    ImageBuilder b(false);
    AddResourceSection(b, root);
    std::string text = ModernReport(b.Build(), true);
    size_t at = text.find("String Table");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at),
              "String Table (language 0409)\n"
              "  0001: a\\x01\\tb\n"
              "  0002: \xF0\x9F\x98\x80\xD0\x96\n"
              "  0003: \xEF\xBF\xBDx\n"
              "  0010: one\n"
              "  0011: t\n"
              "  [truncated: past end of file]\n"
              "\n"
              "String Table (language 0411)\n"
              "  0000: \xE6\x97\xA5\xE6\x9C\xAC\n"
              "\n"
              "\n");
}

// An extended dialog that counts two controls but holds one: the second is not read from
// the resource stored after it.
TEST(ResourceContents, DialogReadNoFurtherThanItsData) {
    Bytes dialog;
    dialog.U16(1).U16(0xFFFF).U32(0).U32(0).U32(0).U16(2).U16(1).U16(2).U16(3).U16(4);
    dialog.U16(0).U16(0).U16(0);  // no menu, class or title
    Bytes control;
    control.U32(7).U32(0).U32(0x50000000).U16(0).U16(0).U16(5).U16(5).U32(9);
    control.U16(0xFFFF).U16(0x80).U16(0).U16(0);  // a button, no title, no creation data
    dialog.Append(control);
    ASSERT_EQ(dialog.size(), 64u);
    ResourceNode root =
        ResourceRoot({ResourceDir(5, {ResourceDir(1, {ResourceData(0x409, dialog)})}),
                      ResourceDir(10, {ResourceDir(1, {ResourceData(0x409, control)})})});
    ImageBuilder b(false);
    AddResourceSection(b, root);
    std::string text = ModernReport(b.Build(), true);
    size_t at = text.find("Dialogs\n");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at),
              "Dialogs\n"
              "  Dialog (ID 1, language 0409):\n"
              "  help ID: 00000000\n"
              "  style: 00000000\n"
              "  extended style: 00000000\n"
              "  controls: 2\n"
              "  (1,2) - (4,6)\n"
              "\n"
              "    help ID:        00000007\n"
              "    style:          50000000\n"
              "    extended style: 00000000\n"
              "    (0,0) - (5,5)\n"
              "    id: 9\n"
              "    ordinal class: 128 (BUTTON)\n"
              "\n"
              "\n"
              "    [truncated: past end of file]\n"
              "\n"
              "\n"
              "\n");
}

// ---- Whole strings and every dialog ------------------------------------------------------

namespace whole {

// A 200-character string: ten runs of "NN:" and 17 more letters, each run numbered.
std::u16string LongText() {
    std::u16string s;
    for (int run = 0; run < 10; ++run) {
        s += static_cast<char16_t>(u'0' + run / 10);
        s += static_cast<char16_t>(u'0' + run % 10);
        s += u":abcdefghijklmnopq";
    }
    return s;
}

// A classic template of the given controls, each an ordinal class with the title "c" and
// no creation data; no menu, class or font, the title `title`.
Bytes Dialog(std::u16string_view title, const std::vector<uint16_t>& classes) {
    Bytes d;
    d.U32(0x80C80000).U32(0).U16(static_cast<uint16_t>(classes.size()));
    d.U16(0).U16(0).U16(100).U16(50);
    d.U16(0).U16(0).Utf16(title).U16(0);
    uint16_t id = 10;
    for (uint16_t c : classes) {
        d.Align(4);  // the data starts 8-aligned in the file, so this aligns the file offset
        d.U32(0x50000000).U32(0).U16(1).U16(2).U16(30).U16(10).U16(id++);
        d.U16(0xFFFF).U16(c).Utf16(u"c").U16(0).U16(0);
    }
    return d;
}

Bytes Image() {
    ResourceNode root = ResourceRoot({
        ResourceDir(5, {ResourceDir(101, {ResourceData(0x409, Dialog(u"English", {0x80, 0x81, 0x82, 0x83})),
                                          ResourceData(0x407, Dialog(u"Deutsch", {0x84, 0x85, 0x86}))})}),
        ResourceDir(6, {ResourceDir(1, {ResourceData(0x409, StringBlock({u"short", LongText()}))})}),
    });
    ImageBuilder b(false);
    AddResourceSection(b, root);
    return b.Build();
}

}  // namespace whole

// A string of 200 characters shows whole; a dialog in two languages shows in both, its
// controls' predefined classes by name. The classic listing keeps the 80-unit cut and the
// first language.
TEST(ResourceContents, WholeStringsAndEveryDialog) {
    Bytes image = whole::Image();
    std::string modern = ModernReport(image, true);
    ExpectGolden(modern, "resources/modern-whole-strings-dialogs.txt");
    const std::u16string text16 = whole::LongText();
    ASSERT_EQ(text16.size(), 200u);
    const std::string longText(text16.begin(), text16.end());
    EXPECT_NE(modern.find("  0001: " + longText + "\n"), std::string::npos);

    OptionsRecord o;
    o.listResourceDetails = 1;
    ScopedOptions options(o);
    std::string classic = ResourceReport(image);
    EXPECT_NE(classic.find("  0001: " + longText.substr(0, 80) + "...\n"), std::string::npos)
        << classic;
    EXPECT_EQ(classic.find("Deutsch"), std::string::npos);
    EXPECT_NE(classic.find("English"), std::string::npos);
    EXPECT_EQ(classic.find("(BUTTON)"), std::string::npos);
}

// Whole strings of blocks that all share one run of data: each block is charged to the
// listing budget (twice the file's size and a margin) as it is read, and a string's text is
// at most three times its bytes (a C1 control shows as a six-character escape) and nine
// characters, so the listing stops with the budget, within four times the budget's reads.
TEST(ResourceContents, WholeStringsOfSharedBlocksStayBounded) {
    const uint32_t blocks = 3000;
    const uint32_t language = 0x28 + 8 * blocks;
    const uint32_t dataEntry = language + 24;
    const uint32_t block = dataEntry + 16;
    Bytes d;
    d.U32(0).U32(0).U32(0).U16(0).U16(1).U32(6).U32(0x80000018);  // root
    d.U32(0).U32(0).U32(0).U16(0).U16(blocks);                    // STRING at 0x18
    for (uint32_t i = 0; i < blocks; ++i) d.U32(i + 1).U32(0x80000000 | language);
    d.U32(0).U32(0).U32(0).U16(0).U16(1).U32(0x409).U32(dataEntry);
    // 16 strings of 2000 C1 controls, each shown as a six-character escape.
    Bytes strings16 = StringBlock(std::vector<std::u16string>(16, std::u16string(2000, u'\u009B')));
    d.U32(0x2000 + block).U32(static_cast<uint32_t>(strings16.size())).U32(0).U32(0);
    d.Append(strings16);
    ImageBuilder b(false);
    auto& s = b.AddSection(".rsrc", 0x2000, 0x40000040);
    s.content = d;
    b.SetDataDirectory(2, 0x2000, static_cast<uint32_t>(d.size()));
    Bytes image = b.Build();
    std::string report = ModernReport(image, true);
    size_t at = report.find("String Table (language 0409)\n");
    ASSERT_NE(at, std::string::npos) << report.substr(0, 2000);
    std::string strings = report.substr(at);
    EXPECT_NE(report.find("  [stopped: more resource data than the file holds]\n"),
              std::string::npos);
    std::string whole = "  0000: ";
    for (int i = 0; i < 2000; ++i) whole += "\\u009B";
    EXPECT_NE(strings.find(whole + "\n  0001: "), std::string::npos);
    EXPECT_LT(strings.size(), 4 * (2 * image.size() + 65536));
}

// Directories that lead back up the tree, and message blocks that all share one run of
// entries: the listings stay bounded by the size of the file.
TEST(ResourceContents, LoopsAndSharedDataStayBounded) {
    ResourceLayout layout;
    ResourceNode root = ResourceRoot(
        {ResourceDir(24, {ResourceDir(1, {ResourceData(0x409, Bytes().Str("<x/>", false))})})});
    Bytes data = BuildResourceData(root, 0x2000, &layout);
    // The name entry of the manifest now leads back to the type directory.
    uint32_t typeDir = layout.directoryOffsets[1];
    data.Put32(typeDir + 16 + 4, 0x80000000u | typeDir);
    ImageBuilder loop(false);
    auto& s = loop.AddSection(".rsrc", 0x2000, 0x40000040);
    s.content = data;
    loop.SetDataDirectory(2, 0x2000, static_cast<uint32_t>(data.size()));
    std::string text = ModernReport(loop.Build(), true);
    EXPECT_EQ(text.find("Manifest ("), std::string::npos) << text;
    EXPECT_NE(text.find("[not entered: directory loop or nesting too deep]"), std::string::npos);

    // 3000 blocks, each covering the same 6000 entries of 8 bytes.
    const uint32_t blocks = 3000, entries = 6000;
    Bytes table;
    table.U32(blocks);
    for (uint32_t i = 0; i < blocks; ++i) table.U32(0).U32(entries - 1).U32(4 + 12 * blocks);
    for (uint32_t i = 0; i < entries; ++i) table.U16(8).U16(0).Str("msg", true);
    ImageBuilder shared(false);
    AddResourceSection(shared, ResourceRoot({ResourceDir(
                                   11, {ResourceDir(1, {ResourceData(0x409, table)})})}));
    Bytes image = shared.Build();
    std::string report = ModernReport(image, true);
    EXPECT_NE(report.find("    [stopped: more resource data than the file holds]\n"),
              std::string::npos);
    EXPECT_LT(report.size(), 10 * image.size());
}

}  // namespace
}  // namespace tarsel::test
