// Archives and objects made by real toolchains (tests/data/coff, see build.sh there): the
// reports, and the member lists and symbol tables checked against LLVM's tools when they
// are installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"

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

TEST(RealFiles, ShortImportLibraryReport) {
    ExpectGolden(Report({}, "sampledll.lib"), "coff/real_sampledll.txt");
}

// Output of a shell command, or nothing when it fails.
bool RunTool(const std::string& command, std::string* out) {
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return false;
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    return pclose(p) == 0;
}

bool HaveTool(const char* name) {
    std::string ignored;
    return RunTool(std::string("command -v ") + name, &ignored);
}

std::vector<std::string> Matches(const std::string& text, const std::regex& re, int group = 1) {
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
        out.push_back((*it)[group].str());
    }
    return out;
}

// The names that the archive report gives its members: the long name in parentheses, or
// the Name field without its trailing slash and blanks. The linker and longnames members
// are left out, as the archive tool's listing leaves them out.
std::vector<std::string> ReportedMembers(const std::string& report) {
    std::vector<std::string> out;
    std::regex nameLine(R"(\n  Name:     ([^\n]*)\n)");
    for (const std::string& line : Matches(report, nameLine)) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"(^/\d+ +\((.*)\)$)"))) {
            out.push_back(m[1]);
        } else if (line.rfind("/ ", 0) != 0 && line.rfind("//", 0) != 0) {
            out.push_back(line.substr(0, line.find('/')));
        }
    }
    return out;
}

const char* const kRealFiles[] = {"i686_sample.o", "libgeometry.a", "sampledll.lib",
                                  "libversion.a"};

TEST(RealFiles, MembersAgreeWithTheArchiver) {
    if (!HaveTool("llvm-ar-15")) GTEST_SKIP() << "llvm-ar-15 not installed";
    for (const char* file : {"libgeometry.a", "sampledll.lib", "libversion.a"}) {
        std::string listing;
        ASSERT_TRUE(RunTool("llvm-ar-15 t " + kData + file, &listing)) << file;
        std::vector<std::string> expected;
        std::istringstream in(listing);
        for (std::string line; std::getline(in, line);) expected.push_back(line);
        EXPECT_EQ(ReportedMembers(RunTarsel({kData + file}).out), expected) << file;
    }
}

TEST(RealFiles, SymbolTablesAgreeWithTheObjectReader) {
    if (!HaveTool("llvm-readobj-15")) GTEST_SKIP() << "llvm-readobj-15 not installed";
    // Each symbol record of the listing: name and value, in table order.
    std::regex row(R"(\n[0-9A-F]{4} +\S+ ([0-9A-F]{8})  [0-9A-F]{4} \S+ +([^\n]*))");
    std::regex readobjSymbol(R"(\n  Symbol \{\n    Name: ([^\n]*)\n    Value: (\d+)\n)");
    for (const char* file : kRealFiles) {
        std::string reference;
        ASSERT_TRUE(RunTool("llvm-readobj-15 --file-headers --symbols " + kData + file,
                            &reference))
            << file;
        std::string report = RunTarsel({"-S", "-D", kData + file}).out;

        EXPECT_EQ(Matches(report, std::regex(R"(NumberOfSymbols: +([0-9A-F]+))")),
                  [&] {
                      std::vector<std::string> counts;
                      for (auto& c : Matches(reference, std::regex(R"(\n  SymbolCount: (\d+))"))) {
                          char hex[16];
                          std::snprintf(hex, sizeof hex, "%08lX", std::stoul(c));
                          counts.push_back(hex);
                      }
                      return counts;
                  }())
            << file;

        std::vector<std::string> ours, theirs;
        for (std::sregex_iterator it(report.begin(), report.end(), row), end; it != end; ++it) {
            ours.push_back((*it)[2].str() + " = " + std::to_string(std::stoul((*it)[1], nullptr, 16)));
        }
        for (std::sregex_iterator it(reference.begin(), reference.end(), readobjSymbol), end;
             it != end; ++it) {
            // The report shows control characters as \xHH escapes.
            std::string name;
            for (unsigned char c : (*it)[1].str()) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02X", c);
                name += (c < 0x20 || c == 0x7F) ? std::string(esc) : std::string(1, char(c));
            }
            theirs.push_back(name + " = " + (*it)[2].str());
        }
        EXPECT_FALSE(ours.empty()) << file;
        EXPECT_EQ(ours, theirs) << file;
    }
}

}  // namespace
}  // namespace tarsel::test
