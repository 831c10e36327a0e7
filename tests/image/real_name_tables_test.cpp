// Import, delay-load and export listings of small DLLs built by real toolchains (see
// tests/data/names/build.sh), and a cross-check of their names against llvm-readobj.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <sstream>

#include "support/golden.h"
#include "support/name_table_builders.h"
#include "support/peer_tools.h"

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

bool AllOf(const std::string& s, size_t from, size_t to, int (*test)(int)) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        if (!test(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// The raw names of our listing (run with demangling off): entry lines "  %4u  name" or
// "  %4u" under "  Ordn  Name", export lines "  %08X  %4u  name..." under the export heading.
NameSets NamesOfListing(const std::string& text) {
    NameSets sets;
    std::istringstream in(text);
    std::string line;
    enum { kNone, kImports, kExports } where = kNone;
    while (std::getline(in, line)) {
        if (line == "  Ordn  Name") {
            where = kImports;
        } else if (line == "  Entry Pt  Ordn  Name") {
            where = kExports;
        } else if (line.empty()) {
            where = kNone;
        } else if (where == kImports && line.size() >= 6) {
            size_t number = line.find_first_not_of(' ');
            size_t after = line.find(' ', number);
            if (after == std::string::npos) {
                sets.imports.insert("#" + line.substr(number));
            } else {
                sets.imports.insert(line.substr(after + 2));
            }
        } else if (where == kExports && AllOf(line, 2, 10, isxdigit)) {
            std::string rest = line.substr(16);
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

// The names that llvm-readobj reports for the same file: "Symbol: name (hint)" lines of
// imports (an empty name for an ordinal, which is in the parentheses then) and "Name: name"
// lines of exports.
NameSets NamesOfReadobj(const std::string& text) {
    NameSets sets;
    std::istringstream in(text);
    std::string line;
    bool inExport = false;
    while (std::getline(in, line)) {
        if (line.rfind("Export {", 0) == 0) inExport = true;
        if (line.rfind("Import {", 0) == 0 || line.rfind("DelayImport {", 0) == 0) {
            inExport = false;
        }
        size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        std::string field = line.substr(indent);
        if (field.rfind("Symbol: ", 0) == 0) {
            size_t open = field.rfind(" (");
            std::string name = field.substr(8, open - 8);
            std::string number = field.substr(open + 2, field.size() - open - 3);
            sets.imports.insert(name.empty() ? "#" + number : name);
        } else if (inExport && field.rfind("Name: ", 0) == 0 && field.size() > 6) {
            sets.exports.insert(field.substr(6));
        }
    }
    return sets;
}

TEST(RealNameTables, NamesAgreeWithLlvmReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    OptionsRecord o;
    o.demangleNames = 0;
    ScopedOptions scoped(o);
    for (const char* name : kImages) {
        std::string path = std::string(TARSEL_SOURCE_DIR) + "/tests/data/names/" + name;
        std::string command = Readobj().path + " --coff-imports --coff-exports '" + path + "'";
        int status = -1;
        std::string readobj = CommandOutput(command, &status);
        ASSERT_EQ(status, 0) << command;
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
