// Text taken from the file never reaches the terminal raw: names holding escape sequences
// and other control characters print with "\xHH" escapes (C1 controls in UTF-8 as
// "\u0080" to "\u009F"), and no control byte (tests/support/terminal_check.h) appears
// anywhere in the report, while UTF-8 and Latin-1 names print as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "hostile/sample_inputs.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/resource_builder.h"
#include "support/terminal_check.h"

namespace tarsel::test {
namespace {

// Runs the tool on `input` with no switch and with -A; both reports must be free of raw
// control bytes, and the -A report must show each of `shown` (the escaped forms of the
// names planted in the input).
void ExpectSafeReports(const Bytes& input, const std::vector<std::string>& shown) {
    TempFile file(input.span());
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"-A"}}) {
        SCOPED_TRACE(shown.empty() ? std::string() : shown.front());
        args.push_back(file.path());
        RunResult r = RunTarsel(args);
        std::string run = args.size() > 1 ? "with -A" : "with no switch";
        EXPECT_EQ(r.status, 0) << run;
        EXPECT_EQ(r.err, "") << run;
        size_t at = FirstUnsafeByte(r.out);
        EXPECT_EQ(at, std::string::npos)
            << run << ": raw control byte in the report near: "
            << r.out.substr(at > 60 ? at - 60 : 0, 120);
        if (args.size() > 1) {
            for (const auto& s : shown) {
                EXPECT_NE(r.out.find(s), std::string::npos) << run << ": " << s << " not shown";
            }
        }
    }
}

TEST(TerminalSafety, SectionNames) {
    ImageNames names;
    names.section = "\x1b[2J";
    ExpectSafeReports(ImageWithTables(false, names), {"\\x1B[2J"});
    ExpectSafeReports(ImageWithTables(true, names), {"\\x1B[2J"});
}

// An eight-byte name of control characters shows as 32 characters, all of them printed.
TEST(TerminalSafety, LongShownSectionNameIsNotCut) {
    ImageNames names;
    names.section = "\x1b[2J\x1b[H";
    ExpectSafeReports(ImageWithTables(false, names), {"\\x1B[2J\\x1B[H"});
}

TEST(TerminalSafety, FileNames) {
    Bytes image = ImageWithTables(false);
    TempFile file(image.span(), "\x1b]0;title\x07.exe");
    RunResult r = RunTarsel({file.path()});
    EXPECT_EQ(FirstUnsafeByte(r.out), std::string::npos);
    EXPECT_NE(r.out.find("Dump of file /tmp/"), std::string::npos);
    EXPECT_NE(r.out.find("\\x1B]0;title\\x07.exe ("), std::string::npos) << r.out.substr(0, 200);

    r = RunTarsel({"/nonexistent/\x1b[2J.exe"});
    EXPECT_EQ(r.out, "Couldn't open \"/nonexistent/\\x1B[2J.exe\" with CreateFile()\n");
}

TEST(TerminalSafety, ArchiveMemberHeadersAndObjects) {
    ArchiveNames names;
    names.shortMember = "ev\x1b[1m.obj/";
    names.longMember = "long\x1b[31mname.obj";
    names.date = "0\x1b[2J";
    names.userId = "\x1b[5m";
    names.symbols[0] = "_ev\x1b[0mil";
    names.symbols[1] = "_sec\x07ond";
    names.object.section = "\x1b[7m.t";
    names.object.external = "_ext\x1b[8m";
    ExpectSafeReports(ArchiveWithMembers(names),
                      {"ev\\x1B[1m.obj/", "long\\x1B[31mname.obj", "0\\x1B[2J", "\\x1B[5m",
                       "_ev\\x1B[0mil", "_sec\\x07ond", "\\x1B[7m.t", "_ext\\x1B[8m"});
}

TEST(TerminalSafety, ImportAndExportNames) {
    ImageNames names;
    names.importDll = "EV\x1b[31mIL.dll";
    names.importFunction = "Exit\x1b]0;owned\x07Process";
    names.exportDll = "ex\x1b[5m.dll";
    names.exportFunctions[0] = "First\x1b[0m";
    names.exportFunctions[1] = "Second\x7f\x08\x1b";
    const std::vector<std::string> shown = {"EV\\x1B[31mIL.dll", "Exit\\x1B]0;owned\\x07Process",
                                            "ex\\x1B[5m.dll", "First\\x1B[0m",
                                            "Second\\x7F\\x08\\x1B"};
    ExpectSafeReports(ImageWithTables(false, names), shown);
    ExpectSafeReports(ImageWithTables(true, names), shown);
}

TEST(TerminalSafety, ResourceNames) {
    ImageNames names;
    names.resourceType = u"RES\x1b[1m";
    ExpectSafeReports(ImageWithTables(false, names), {"RES\\x1B[1m"});
}

// Names in single-byte text: only the controls are escaped, C1 ones included.
struct ByteNameCase {
    std::string stored;
    std::string shown;
};
const ByteNameCase kByteNames[] = {
    {"A\x9B" "B", "A\\x9BB"},                           // 8-bit CSI alone
    {"A\x1B[B", "A\\x1B[B"},                            // 7-bit CSI
    {"A\xC2\x9B" "B", "A\\u009BB"},                     // CSI encoded in UTF-8
    {"\xD0\x94\xD1\x80", "\xD0\x94\xD1\x80"},                // Cyrillic, continuations 0x94, 0x80
    {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // CJK, continuations 0x97, 0x9C
    {"caf\xE9", "caf\xE9"},                              // Latin-1
    {"\xE6\x97" "x", "\xE6\\x97x"},                      // a cut sequence: its 0x97 is a control
};

TEST(TerminalSafety, C1ControlsInSectionImportAndMemberNames) {
    for (const auto& c : kByteNames) {
        ImageNames image;
        image.section = c.stored;
        image.importFunction = "Fn" + c.stored;
        ExpectSafeReports(ImageWithTables(false, image), {c.shown, "Fn" + c.shown});
        ArchiveNames archive;
        archive.shortMember = c.stored + "/";
        ExpectSafeReports(ArchiveWithMembers(archive), {c.shown + "/"});
    }
}

// The section table's eight-byte name column never ends inside a character or an escape:
// one that would not fit whole is left out. Each kind of character and escape is placed
// to end at the eighth column and to straddle it at every position.
TEST(TerminalSafety, SectionNameColumnKeepsCharactersWhole) {
    struct Unit {
        std::string stored, shown;
    };
    const Unit kUnits[] = {
        {"\xD0\x94", "\xD0\x94"},                  // two bytes
        {"\xE6\x97\xA5", "\xE6\x97\xA5"},          // three bytes
        {"\xF0\x9B\x80\x80", "\xF0\x9B\x80\x80"},  // four bytes, 0x9B among them
        {"\x1B", "\\x1B"},                        // a C0 control
        {"\x9B", "\\x9B"},                        // a C1 byte outside UTF-8
        {"\xC2\x9B", "\\u009B"},                   // a C1 control in UTF-8
    };
    for (const Unit& unit : kUnits) {
        const size_t width = unit.shown.size();
        for (size_t start = width <= 8 ? 8 - width : 0; start < 8; ++start) {
            // What comes before takes `start` bytes of the column: a control escape (one
            // byte of the name, four shown) leaves room for the unit in the eight bytes.
            std::string stored, shown;
            if (start >= 4) {
                stored = "\x01" + std::string(start - 4, 'A');
                shown = "\\x01" + std::string(start - 4, 'A');
            } else {
                stored = shown = std::string(start, 'A');
            }
            bool fits = start + width <= 8;
            ImageNames names;
            names.section = stored + unit.stored;
            std::string column = fits ? shown + unit.shown : shown;
            column.resize(std::max<size_t>(column.size(), 8), ' ');
            SCOPED_TRACE(unit.shown + " at column " + std::to_string(start));
            ExpectSafeReports(ImageWithTables(false, names), {"  02 " + column + "  VirtSize"});
        }
    }
    // An escape straddling the column between others.
    ImageNames names;
    names.section = "\x1B[2J\x1B[H";
    ExpectSafeReports(ImageWithTables(false, names), {"  02 \\x1B[2J   VirtSize"});
}

// Names stored as UTF-16 and shown as UTF-8: U+0080 to U+009F are escaped.
TEST(TerminalSafety, C1ControlsInResourceNames) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"A\u009BB", "A\\u009BB"},
        {u"A\u0085\u0080\u009F", "A\\u0085\\u0080\\u009F"},
        {u"A\x1B[B", "A\\x1B[B"},
        {u"\u0414\u0440", "\xD0\x94\xD1\x80"},
        {u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {u"caf\u00E9", "caf\xC3\xA9"},
    };
    for (const auto& [stored, shown] : cases) {
        ImageNames names;
        names.resourceType = stored;
        ExpectSafeReports(ImageWithTables(false, names), {shown});
    }
}

// The string tables of -R show each code unit's low byte: C1 low bytes are escaped like DEL.
TEST(TerminalSafety, C1ControlsInStringTableEntries) {
    ImageBuilder b(false);
    AddResourceSection(
        b, ResourceRoot({ResourceDir(
               6, {ResourceDir(1, {ResourceData(0x409, StringBlock({u"A\u009BB", u"\uC285z",
                                                                     u"caf\u00E9", u"\u0414"}))})})}));
    ExpectSafeReports(b.Build(), {"  0000: A\\x9BB\n", "  0001: \\x85z\n", "  0002: caf\xE9\n",
                                  "  0003: .\n"});
}

TEST(TerminalSafety, CheckFindsControlsSplitAcrossPieces) {
    TerminalSafetyCheck split;
    EXPECT_FALSE(split.Feed("ab\xC2"));
    EXPECT_EQ(split.Feed("\x9B"), std::optional<uint64_t>(2));
    TerminalSafetyCheck whole;
    EXPECT_FALSE(whole.Feed("ab\xD0"));
    EXPECT_FALSE(whole.Feed("\x94 \xE9"));
    EXPECT_FALSE(whole.Finish());
    TerminalSafetyCheck cut;
    EXPECT_FALSE(cut.Feed("ab\xE6\x97"));
    EXPECT_EQ(cut.Finish(), std::optional<uint64_t>(3));
    // A four-byte character cut after its second byte, as a column once printed it: the
    // lead byte passes as Latin-1, the 0x9B after it is the 8-bit CSI.
    EXPECT_EQ(FirstUnsafeByte("  01 \\x01AB\xF0\x9B  VirtSize"), 12u);
}

}  // namespace
}  // namespace tarsel::test
