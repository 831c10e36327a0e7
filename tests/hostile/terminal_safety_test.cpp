// Text taken from the file never reaches the terminal raw: names holding escape sequences
// and other control characters print with "\xHH" escapes, and no byte 0x00-0x08,
// 0x0B-0x1F or 0x7F appears anywhere in the report.
#include <gtest/gtest.h>

#include "hostile/sample_inputs.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

size_t FirstRawControl(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return i;
    }
    return std::string::npos;
}

// Runs the tool on `input` with no switch and with -A; both reports must be free of raw
// control bytes, and the -A report must show each of `shown` (the escaped forms of the
// names planted in the input).
void ExpectSafeReports(const Bytes& input, const std::vector<std::string>& shown) {
    TempFile file(input.span());
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"-A"}}) {
        args.push_back(file.path());
        RunResult r = RunTarsel(args);
        std::string run = args.size() > 1 ? "with -A" : "with no switch";
        EXPECT_EQ(r.status, 0) << run;
        EXPECT_EQ(r.err, "") << run;
        size_t at = FirstRawControl(r.out);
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
    EXPECT_EQ(FirstRawControl(r.out), std::string::npos);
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

}  // namespace
}  // namespace tarsel::test
