// Import, delay-load and export listings of small DLLs built by real toolchains (see
// tests/data/names/build.sh), and a cross-check of their names against llvm-readobj.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "support/golden.h"
#include "support/name_table_builders.h"

namespace tarsel::test {
namespace {

const char* const kImages[] = {
    "mingw-x86_64-exports.dll",
    "mingw-i686-exports.dll",
    "msvc-x86_64-names.dll",
    "msvc-i686-names.dll",
};

Bytes ReadImage(const std::string& name) {
    Bytes b;
    b.Append(ReadSourceBytes("tests/data/names/" + name));
    return b;
}

TEST(RealNameTables, Listings) {
    for (const char* name : kImages) {
        Bytes image = ReadImage(name);
        ASSERT_GT(image.size(), 1024u) << name;
        std::string golden = std::string("image/real/") + name;
        ExpectGolden(DumpNameTables(image), golden.substr(0, golden.size() - 4) + ".txt");
    }
}

// Imported names (ordinals as "#n") and exported names.
struct NameSets {
    std::set<std::string> imports, exports;
};

// The raw names of our listing (run with demangling off).
NameSets NamesOfListing(const std::string& text) {
    NameSets sets;
    static const std::regex importLine(R"(^ +(\d+)(  (.+))?$)");
    static const std::regex exportLine(R"(^  [0-9A-F]{8} +\d+(.*)$)");
    std::istringstream in(text);
    std::string line;
    enum { kNone, kImports, kExports } where = kNone;
    while (std::getline(in, line)) {
        std::smatch m;
        if (line == "  Ordn  Name") {
            where = kImports;
        } else if (line == "  Entry Pt  Ordn  Name") {
            where = kExports;
        } else if (line.empty()) {
            where = kNone;
        } else if (where == kImports && std::regex_match(line, m, importLine)) {
            sets.imports.insert(m[2].matched ? m[3].str() : "#" + m[1].str());
        } else if (where == kExports && std::regex_match(line, m, exportLine)) {
            std::string rest = m[1].str();
            size_t forwarder = rest.find(" (forwarder -> ");
            if (forwarder != std::string::npos) rest.resize(forwarder);
            for (size_t at = 0; (at = rest.find("  ", at)) != std::string::npos;) {
                at += 2;
                size_t next = rest.find("  ", at);
                sets.exports.insert(rest.substr(at, next == std::string::npos ? next : next - at));
            }
        }
    }
    return sets;
}

// The names that llvm-readobj reports for the same file.
NameSets NamesOfReadobj(const std::string& text) {
    NameSets sets;
    static const std::regex symbolLine(R"(^ *Symbol: (.*) \((\d+)\)$)");
    static const std::regex nameLine(R"(^ *Name: (.+)$)");
    std::istringstream in(text);
    std::string line;
    bool inExport = false;
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.rfind("Export {", 0) == 0) inExport = true;
        if (line.rfind("Import {", 0) == 0 || line.rfind("DelayImport {", 0) == 0) {
            inExport = false;
        }
        if (std::regex_match(line, m, symbolLine)) {
            sets.imports.insert(m[1].str().empty() ? "#" + m[2].str() : m[1].str());
        } else if (inExport && std::regex_match(line, m, nameLine)) {
            sets.exports.insert(m[1].str());
        }
    }
    return sets;
}

TEST(RealNameTables, NamesAgreeWithLlvmReadobj) {
    const char* tool = "/usr/bin/llvm-readobj-15";
    if (access(tool, X_OK) != 0) GTEST_SKIP() << "llvm-readobj-15 is not installed";
    OptionsRecord o;
    o.demangleNames = 0;
    ScopedOptions scoped(o);
    for (const char* name : kImages) {
        std::string path = std::string(TARSEL_SOURCE_DIR) + "/tests/data/names/" + name;
        std::string command = std::string(tool) + " --coff-imports --coff-exports '" + path + "'";
        std::string readobj;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) readobj.append(buf, n);
            pclose(p);
        }
        NameSets theirs = NamesOfReadobj(readobj);
        NameSets ours = NamesOfListing(DumpNameTables(ReadImage(name)));
        EXPECT_FALSE(ours.imports.empty()) << name;
        EXPECT_FALSE(ours.exports.empty()) << name;
        EXPECT_EQ(ours.imports, theirs.imports) << name;
        EXPECT_EQ(ours.exports, theirs.exports) << name;
    }
}

}  // namespace
}  // namespace tarsel::test
