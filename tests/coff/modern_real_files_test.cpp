// --modern on files made by real toolchains (tests/data/coff and tests/data/mingw, see the
// build.sh there): ARM64, ARMv7 and bigobj objects, an llvm-lib import library, and a GNU ld
// image that keeps its COFF symbol table. The reports are goldens; their new fields are
// checked against LLVM's readers when they are installed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/peer_tools.h"

namespace tarsel::test {
namespace {

const std::string kRoot = std::string(TARSEL_SOURCE_DIR) + "/";

// The report with the fixture's path made relative to the source tree.
std::string Report(const std::vector<std::string>& switches, const std::string& file) {
    std::vector<std::string> args = switches;
    args.push_back(kRoot + file);
    RunResult r = RunTarsel(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string text = r.out;
    if (text.rfind("Dump of file " + kRoot, 0) == 0) text.replace(13, kRoot.size(), "");
    return text;
}

struct Fixture {
    const char* file;
    std::vector<std::string> switches;
    const char* golden;
};

const Fixture kFixtures[] = {
    {"tests/data/coff/mingw-x64-bigobj.o", {"--modern", "-S", "-B"}, "real_mingw_bigobj.txt"},
    {"tests/data/coff/clang-arm64.obj", {"--modern", "-S", "-B"}, "real_clang_arm64.txt"},
    {"tests/data/coff/clang-armv7.obj", {"--modern", "-S", "-B"}, "real_clang_armv7.txt"},
    {"tests/data/coff/llvmlib-arm64.lib", {"--modern", "-S", "-B"}, "real_llvmlib_arm64.txt"},
    {"tests/data/mingw/mingw-x64-symbols.exe",
     {"--modern", "-S", "-P"},
     "real_mingw_symbols_exe.txt"},
};

TEST(ModernRealFiles, Reports) {
    for (const Fixture& f : kFixtures) {
        ExpectGolden(Report(f.switches, f.file), std::string("coff/modern/") + f.golden);
    }
}

// Without --modern the objects are refused as the classic report refuses them, and the
// image shows no symbol table: it has no COFF debug entry.
TEST(ModernRealFiles, ClassicReportsStayClassic) {
    for (const char* file :
         {"tests/data/coff/mingw-x64-bigobj.o", "tests/data/coff/clang-arm64.obj",
          "tests/data/coff/clang-armv7.obj"}) {
        std::string text = Report({"-S", "-B"}, file);
        EXPECT_EQ(text.substr(text.find("\n\n") + 2), "unrecognized file format\n") << file;
    }
    std::string image = Report({"-S", "-P"}, "tests/data/mingw/mingw-x64-symbols.exe");
    EXPECT_EQ(image.find("Symbol Table"), std::string::npos);
    EXPECT_EQ(image.find("(.debug_info)"), std::string::npos);
}

bool RunTool(const std::string& command, std::string* out) {
    int status = -1;
    *out = CommandOutput(command + " 2>/dev/null", &status);
    return status == 0;
}

// Every match of `pattern` in `text`, its groups joined by blanks; hexadecimal groups
// written "0x..." or as the report's bare digits are turned to decimal when `hexGroups`
// names them (1-based).
std::vector<std::string> Matches(const std::string& text, const std::string& pattern,
                                 std::vector<int> hexGroups = {}) {
    std::vector<std::string> out;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        std::string joined;
        for (size_t g = 1; g < it->size(); ++g) {
            std::string part = (*it)[g].str();
            for (int h : hexGroups) {
                if (size_t(h) == g) part = std::to_string(std::stoul(part, nullptr, 16));
            }
            if (g > 1) joined += ' ';
            joined += part;
        }
        out.push_back(joined);
    }
    return out;
}

// Without leading and trailing blanks (a pattern's unmatched alternative leaves one).
std::string Trimmed(const std::string& s) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Control characters as the report shows them.
std::string Escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\x%02X", c);
        out += (c < 0x20 && c != '\n') || c == 0x7F ? std::string(esc) : std::string(1, char(c));
    }
    return out;
}

const char* const kObjects[] = {"tests/data/coff/mingw-x64-bigobj.o",
                                "tests/data/coff/clang-arm64.obj",
                                "tests/data/coff/clang-armv7.obj"};

TEST(ModernRealFiles, RelocationSymbolsAgreeWithTheObjectReader) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const char* file : kObjects) {
        std::string reference;
        ASSERT_TRUE(RunTool(Readobj().path + " --relocations " + kRoot + file, &reference));
        std::string ours = Report({"--modern", "-B", "-D"}, file);
        auto theirs =
            Matches(reference, "\n +0x([0-9A-F]+) IMAGE_REL_\\w+ (\\S+) \\((\\d+)\\)", {1});
        EXPECT_FALSE(theirs.empty()) << file;
        // The same order of groups: address, name, index.
        auto mine = Matches(ours,
                            "Address: ([0-9A-F]{8})  SymIndex: ([0-9A-F]{8})  Type: \\S+  "
                            "Symbol: (\\S+)\n",
                            {1, 2});
        for (auto& m : mine) {
            // "address index name" -> "address name index"
            std::istringstream in(m);
            std::string address, index, name;
            in >> address >> index >> name;
            m = address + " " + name + " " + index;
        }
        EXPECT_EQ(mine, theirs) << file;
    }
}

TEST(ModernRealFiles, LongSectionNamesWeakExternalsAndComdatsAgreeWithTheObjectReader) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const char* file : kObjects) {
        std::string sections, symbols;
        ASSERT_TRUE(RunTool(Readobj().path + " --sections " + kRoot + file, &sections));
        ASSERT_TRUE(RunTool(Readobj().path + " --symbols " + kRoot + file, &symbols));
        std::string ours = Report({"--modern", "-S", "-D"}, file);

        // Each section's name: the long one where the header holds "/NNN".
        auto mine = Matches(ours, "\n  [0-9A-F]{2} (?:/\\d+ +\\(([^)\n]+)\\)|(\\S+) ) +PhysAddr");
        for (auto& m : mine) m = Trimmed(m);
        EXPECT_EQ(mine, Matches(sections, "\n    Name: (\\S+) \\(")) << file;
        EXPECT_NE(ours.find("(.rdata$.refptr.optional_hook)"), std::string::npos) << file;

        // Weak externals: tag index and search type.
        auto weak = Matches(ours, "\\* tag: ([0-9A-F]+)  search: ([0-9A-F]+) \\(", {1, 2});
        EXPECT_FALSE(weak.empty()) << file;
        EXPECT_EQ(weak, Matches(symbols,
                                "AuxWeakExternal \\{\n +Linked: \\S+ \\((\\d+)\\)\n +"
                                "Search: \\w+ \\(0x([0-9A-F]+)\\)",
                                {2}))
            << file;

        // COMDAT section definitions: checksum, associated section and selection.
        auto comdats = Matches(
            ours, "CheckSum: ([0-9A-F]{8})  Assoc: ([0-9A-F]+)  Selection: (\\d+) ", {1, 2});
        EXPECT_FALSE(comdats.empty()) << file;
        EXPECT_EQ(
            comdats,
            Matches(
                symbols,
                "Checksum: 0x([0-9A-F]+)\n +Number: (\\d+)\n +Selection: \\w+ \\(0x([1-9A-F])\\)",
                {1, 3}))
            << file;
    }
}

TEST(ModernRealFiles, ImportMembersAndLinkerMemberNamesAgreeWithLlvm) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    const Peer nm = FindPeer({"llvm-nm-15", "llvm-nm-19", "llvm-nm-14", "llvm-nm"}, "llvm-15");
    if (nm.path.empty()) GTEST_SKIP() << nm.missing;
    const std::string file = "tests/data/coff/llvmlib-arm64.lib";
    std::string reader, armap;
    ASSERT_TRUE(RunTool(Readobj().path + " " + kRoot + file, &reader));
    ASSERT_TRUE(RunTool(nm.path + " --print-armap " + kRoot + file, &armap));
    std::string ours = Report({"--modern", "-D"}, file);

    auto imports = Matches(ours,
                           "  Type: +\\d \\((\\w+)\\)\n  Name type: +\\d \\((\\w+)\\)\n"
                           "  Symbol name: +(\\S+)\n");
    for (auto& i : imports) {
        for (char& c : i) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::vector<std::string> theirs;
    for (auto& i : Matches(reader, "Type: (\\w+)\nName type: (\\w+)\nSymbol: __imp_(\\S+)\n")) {
        for (char& c : i) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        theirs.push_back(i);
    }
    EXPECT_EQ(imports.size(), 4u);
    EXPECT_EQ(imports, theirs);

    // "symbol in member" for each row of the first linker member.
    size_t firstMember = ours.find("First Linker Member:");
    std::string first =
        ours.substr(firstMember, ours.find("Archive Member", firstMember) - firstMember);
    std::vector<std::string> rows;
    for (auto& m : Matches(first, "\n  [0-9A-F]{8}  \\(([^)\n]+)\\)  ([^\n]+)")) {
        size_t blank = m.find(' ');
        rows.push_back(m.substr(blank + 1) + " in " + m.substr(0, blank));
    }
    std::string map = Escaped(armap.substr(0, armap.find("\n\n")));
    std::vector<std::string> expected = Matches(map, "\n([^\n]+ in [^\n]+)");
    EXPECT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows, expected);
}

TEST(ModernRealFiles, GnuLdImageSymbolsAgreeWithTheObjectReader) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    const std::string file = "tests/data/mingw/mingw-x64-symbols.exe";
    std::string symbols, unwind, sections;
    ASSERT_TRUE(RunTool(Readobj().path + " --symbols " + kRoot + file, &symbols));
    ASSERT_TRUE(RunTool(Readobj().path + " --unwind " + kRoot + file, &unwind));
    ASSERT_TRUE(RunTool(Readobj().path + " --sections " + kRoot + file, &sections));
    std::string ours = Report({"--modern", "-S", "-P", "-D"}, file);

    // Each symbol record: name and value.
    auto mine = Matches(ours, "\n[0-9A-F]{4} +\\S+ ([0-9A-F]{8})  [0-9A-F]{4} \\S+ +(\\S+)", {1});
    for (auto& m : mine) {
        size_t blank = m.find(' ');
        m = m.substr(blank + 1) + " = " + m.substr(0, blank);
    }
    auto theirs = Matches(symbols, "Symbol \\{\n +Name: (\\S+)\n +Value: (\\d+)");
    for (auto& t : theirs) t.replace(t.find(' '), 1, " = ");
    EXPECT_GT(mine.size(), 20u);
    EXPECT_EQ(mine, theirs);

    // Runtime functions are named by the symbol at their start.
    auto named = Matches(ours, "\n  [0-9A-F]{8}  [0-9A-F]{8}  [0-9A-F]{8}  (\\S+)");
    EXPECT_EQ(named.size(), 3u);
    EXPECT_EQ(named, Matches(unwind, "StartAddress: (\\S+) \\("));

    auto names = Matches(ours, "\n  [0-9A-F]{2} (?:/\\d+ +\\(([^)\n]+)\\)|(\\S+) ) +VirtSize");
    for (auto& m : names) m = Trimmed(m);
    EXPECT_GT(names.size(), 10u);
    EXPECT_EQ(names, Matches(sections, "\n    Name: (\\S+) \\("));
}

}  // namespace
}  // namespace tarsel::test
