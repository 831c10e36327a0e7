// Archives and objects made by real toolchains (tests/data/coff, see build.sh there): the
// reports, and the member lists and symbol tables checked against LLVM's tools when they
// are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/peer_tools.h"
#include "support/text_lines.h"

namespace tarsel::test {
namespace {

const std::string kData = std::string(TARSEL_SOURCE_DIR) + "/tests/data/coff/";

// The report with the fixture's path made relative to the source tree.
std::string Report(const std::vector<std::string>& switches, const std::string& file) {
    std::vector<std::string> args = switches;
    args.push_back(kData + file);
    RunResult r = RunTarsel(args);
    EXPECT_EQ(r.status, 0);
    std::string text = r.out;
    if (text.rfind("Dump of file " + kData, 0) == 0) {
        text.replace(13, kData.size(), "tests/data/coff/");
    }
    return text;
}

TEST(RealFiles, I686ObjectReport) {
    ExpectGolden(Report({"-SBLH"}, "i686_sample.o"), "coff/real_i686_sample.txt");
}

TEST(RealFiles, MingwStaticLibraryReport) {
    ExpectGolden(Report({"-S"}, "libgeometry.a"), "coff/real_libgeometry.txt");
}

// ARMv7 objects, whose machine the file header's table does not name, are dumped as objects.
TEST(RealFiles, ArmLibraryReport) {
    ExpectGolden(Report({"-S"}, "libarmv7.lib"), "coff/real_libarmv7.txt");
}

TEST(RealFiles, ShortImportLibraryReport) {
    ExpectGolden(Report({}, "sampledll.lib"), "coff/real_sampledll.txt");
}

// Output of a shell command, or nothing when it fails.
bool RunTool(const std::string& command, std::string* out) {
    int status = -1;
    *out = CommandOutput(command + " 2>/dev/null", &status);
    return status == 0;
}

bool IsHex(const std::string& s, size_t at, size_t n) {
    if (at + n > s.size()) return false;
    for (size_t i = at; i < at + n; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// The names that the archive report gives its members: the long name in parentheses, or
// the Name field up to its slash. The linker and longnames members are left out, as the
// archiver's listing leaves them out.
std::vector<std::string> ReportedMembers(const std::string& report) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(report)) {
        if (!StartsWith(line, "  Name:     ")) continue;
        std::string field = line.substr(12);
        size_t open = field.find("  (");
        if (field.size() > 1 && field[0] == '/' &&
            std::isdigit(static_cast<unsigned char>(field[1])) && open != std::string::npos &&
            field.back() == ')') {
            out.push_back(field.substr(open + 3, field.size() - open - 4));
        } else if (!StartsWith(field, "/ ") && !StartsWith(field, "//")) {
            out.push_back(field.substr(0, field.find('/')));
        }
    }
    return out;
}

// Each symbol record of a listing as "name = decimal value", in table order.
std::vector<std::string> ListedSymbols(const std::string& report) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(report)) {
        // "%04X %5s %08X  %s %-8s %s"
        if (line.size() < 35 || !IsHex(line, 0, 4) || line[4] != ' ' || !IsHex(line, 11, 8) ||
            line.compare(19, 2, "  ") != 0 || !IsHex(line, 21, 4)) {
            continue;
        }
        size_t storageEnd = line.find(' ', 26);
        if (storageEnd == std::string::npos) continue;
        size_t nameStart = std::max<size_t>(35, storageEnd + 1);
        out.push_back(line.substr(nameStart) + " = " +
                      std::to_string(std::stoul(line.substr(11, 8), nullptr, 16)));
    }
    return out;
}

// The same from the object reader's listing, control characters shown as the report shows
// them.
std::vector<std::string> ReaderSymbols(const std::string& reference) {
    std::vector<std::string> out;
    std::vector<std::string> lines = Lines(reference);
    for (size_t i = 0; i + 3 < lines.size(); ++i) {
        if (lines[i] != "  Symbol {" || !StartsWith(lines[i + 1], "    Name: ") ||
            !StartsWith(lines[i + 2], "    Value: ")) {
            continue;
        }
        std::string name;
        for (unsigned char c : lines[i + 1].substr(10)) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            name += (c < 0x20 || c == 0x7F) ? std::string(esc) : std::string(1, char(c));
        }
        out.push_back(name + " = " + lines[i + 2].substr(11));
    }
    return out;
}

// Values of the lines that begin with `label`, as the report prints them ("%08X").
std::vector<std::string> Counts(const std::string& text, const std::string& label, bool decimal) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(text)) {
        if (!StartsWith(line, label)) continue;
        std::string value = line.substr(line.find_first_not_of(' ', label.size()));
        if (decimal) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08lX", std::stoul(value));
            value = hex;
        }
        out.push_back(value);
    }
    return out;
}

// (libarm64.lib is left out: the import descriptor objects that llvm-lib writes there are
// named like the DLL, and such members show their header only.)
const char* const kRealFiles[] = {"i686_sample.o", "libgeometry.a", "sampledll.lib",
                                  "libversion.a", "libarmv7.lib"};

TEST(RealFiles, MembersAgreeWithTheArchiver) {
    if (LlvmAr().path.empty()) GTEST_SKIP() << LlvmAr().missing;
    for (const char* file :
         {"libgeometry.a", "sampledll.lib", "libversion.a", "libarmv7.lib", "libarm64.lib"}) {
        std::string listing;
        ASSERT_TRUE(RunTool(LlvmAr().path + " t " + kData + file, &listing)) << file;
        EXPECT_EQ(ReportedMembers(RunTarsel({kData + file}).out), Lines(listing)) << file;
    }
}

TEST(RealFiles, SymbolTablesAgreeWithTheObjectReader) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const char* file : kRealFiles) {
        std::string reference;
        ASSERT_TRUE(RunTool(Readobj().path + " --file-headers --symbols " + kData + file, &reference))
            << file;
        std::string report = RunTarsel({"-S", "-D", kData + file}).out;
        // One count per COFF object, in member order (short import members have none).
        EXPECT_EQ(Counts(report, "  NumberOfSymbols:", false),
                  Counts(reference, "  SymbolCount:", true))
            << file;
        std::vector<std::string> ours = ListedSymbols(report);
        EXPECT_FALSE(ours.empty()) << file;
        EXPECT_EQ(ours, ReaderSymbols(reference)) << file;
    }
}

}  // namespace
}  // namespace tarsel::test
