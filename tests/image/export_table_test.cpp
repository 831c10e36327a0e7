// The export listing: header fields, entry points by ordinal with every name of each
// function, forwarders, and damaged directories.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "support/golden.h"
#include "support/name_table_builders.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kData = 0x40000040;

ExportContents SampleExports() {
    ExportContents contents;
    contents.moduleName = "SAMPLE.dll";
    contents.base = 1;
    contents.timeDateStamp = 0x3B7D8410;
    contents.majorVersion = 1;
    contents.minorVersion = 2;
    contents.entryPoints = {0x1000, 0x1010, 0, 0x1030, 0, 0x1050, 0x1060};
    contents.names = {{"Second", 1}, {"_Z3fooi", 3},      {"First", 0},
                      {"Alias", 1},  {"?foo@@YAXH@Z", 5}, {"Fwd", 4}};
    contents.forwarders = {{4, "OTHER.Third"}};
    return contents;
}

TEST(ExportTable, Pe32Exports) {
    ImageBuilder b(false);
    AddExports(b, b.AddSection(".edata", 0x4000, kData), SampleExports());
    ExpectGolden(DumpNameTables(b.Build()), "image/exports_pe32.txt");

    OptionsRecord o;
    o.demangleNames = 0;
    ScopedOptions scoped(o);
    std::string raw = DumpNameTables(b.Build());
    EXPECT_NE(raw.find("     4  _Z3fooi\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("     6  ?foo@@YAXH@Z\n"), std::string::npos) << raw;
}

TEST(ExportTable, Pe32PlusExports) {
    ImageBuilder b(true);
    auto& edata = b.AddSection(".edata", 0x5000, kData);
    ExportContents contents;
    contents.moduleName = "LOST.dll";
    contents.base = 0;
    contents.entryPoints = {0x1000, 0, 0x2000};
    contents.names = {{"Zero", 0}, {"EndOfRange", 2}};
    ExportLayout layout = AddExports(b, edata, contents);
    // The module name lies in no section; an entry point equal to the end of the export
    // range still counts as a forwarder.
    edata.content.Put32(layout.directoryRva - edata.Rva() + 12, 0x9000);
    edata.content.Put32(layout.functionsRva - edata.Rva() + 8, layout.directoryRva + layout.size);
    edata.content.Str("Just.Past");
    ExpectGolden(DumpNameTables(b.Build()), "image/exports_pe32plus.txt");

    b.timeDateStamp = 0;
    edata.content.Put32(layout.directoryRva - edata.Rva() + 4, 0xFFFFFFFF);
    std::string text = DumpNameTables(b.Build());
    EXPECT_NE(text.find("  TimeDateStamp:   FFFFFFFF -> <?>\n"), std::string::npos) << text;

    // A name array that no section holds: each name prints as "(null)".
    edata.content.Put32(layout.directoryRva - edata.Rva() + 32, 0x9000);
    text = DumpNameTables(b.Build());
    EXPECT_NE(text.find("  00001000     0  (null)\n"), std::string::npos) << text;
}

TEST(ExportTable, DirectoryInNoSectionPrintsNothing) {
    ImageBuilder b(false);
    b.AddSection(".edata", 0x4000, kData).content.Zeros(64);
    b.SetDataDirectory(0, 0, 40);
    EXPECT_EQ(DumpNameTables(b.Build()), "");
    b.SetDataDirectory(0, 0x9000, 40);
    EXPECT_EQ(DumpNameTables(b.Build()), "");
}

// The name-ordinal array is cut by the end of the file: the names that fit are listed and
// the listing ends with the note.
TEST(ExportTable, NameOrdinalArrayPastTheEndOfTheFile) {
    ImageBuilder b(false);
    auto& edata = b.AddSection(".edata", 0x4000, kData);
    ExportContents contents;
    contents.moduleName = "CUT.dll";
    contents.entryPoints = {0x1000, 0x1010, 0x1020};
    contents.names = {{"A", 2}, {"B", 0}, {"C", 1}};
    ExportLayout layout = AddExports(b, edata, contents);
    edata.virtualSize = 0x1000;
    Bytes file = b.Build();
    file.Truncate(b.SectionFileOffset(0) + (layout.ordinalsRva - edata.Rva()) + 3);
    ExpectGolden(DumpNameTables(file), "image/exports_truncated.txt");
}

TEST(ExportTable, FunctionCountBeyondTheFile) {
    ImageBuilder b(true);
    auto& edata = b.AddSection(".edata", 0x4000, kData);
    ExportContents contents = SampleExports();
    ExportLayout layout = AddExports(b, edata, contents);
    edata.content.Put32(layout.directoryRva - edata.Rva() + 20, 0xFFFFFFFF);
    Bytes file = b.Build();
    std::string text = DumpNameTables(file);
    EXPECT_NE(text.find("  # of functions:  FFFFFFFF\n"), std::string::npos);
    EXPECT_NE(text.find("  00001010     2  Second  Alias\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 33), "  [truncated: past end of file]\n\n");
    EXPECT_LT(text.size(), 8 * file.size());
}

// Every name RVA points at one long string: the listing is cut off instead of printing the
// string once per name.
TEST(ExportTable, SharedLongNameStaysLinearInTheFileSize) {
    ImageBuilder b(false);
    auto& edata = b.AddSection(".edata", 0x4000, kData);
    ExportContents contents;
    contents.moduleName = "MANY.dll";
    const uint16_t count = 20000;
    for (uint16_t i = 0; i < count; ++i) {
        contents.entryPoints.push_back(0x1000);
        contents.names.push_back({"n", i});
    }
    ExportLayout layout = AddExports(b, edata, contents);
    uint32_t longName = edata.Here();
    edata.content.Str(std::string(20000, 'x'));
    for (uint32_t j = 0; j < count; ++j) {
        edata.content.Put32(layout.namesRva - edata.Rva() + 4 * j, longName);
    }
    Bytes file = b.Build();
    std::string text = DumpNameTables(file);
    EXPECT_LT(text.size(), 4 * file.size());
    EXPECT_EQ(text.substr(text.size() - 33), "  [truncated: past end of file]\n\n");
}

TEST(ExportTable, EscapeBytesInNamesNeverReachTheOutput) {
    ImageBuilder b(false);
    ExportContents contents;
    contents.moduleName = "EVIL\x1B[2J.dll";
    contents.entryPoints = {0x1000, 0};
    contents.names = {{"Bad\x1B]0;x\x07", 0}, {"Fw", 1}};
    contents.forwarders = {{1, "X.\x1B[31m"}};
    AddExports(b, b.AddSection(".edata", 0x4000, kData), contents);
    std::string text = DumpNameTables(b.Build());
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
    EXPECT_NE(text.find("  Bad\\x1B]0;x\\x07\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(forwarder -> X.\\x1B[31m)"), std::string::npos) << text;
}

// The index of names by function gives exactly the lines of a scan of the whole
// name-ordinal array for every function, in name-table order.
TEST(ExportTable, NamesMatchAScanPerFunction) {
    std::mt19937 random(7);
    ExportContents contents;
    contents.moduleName = "RANDOM.dll";
    contents.base = 10;
    for (int i = 0; i < 300; ++i) contents.entryPoints.push_back(random() % 4 ? 0x1000 + i : 0);
    for (int j = 0; j < 500; ++j) {
        // Some ordinals name functions that do not exist.
        contents.names.push_back(
            {"name" + std::to_string(j), static_cast<uint16_t>(random() % 330)});
    }
    std::ostringstream expected;
    for (size_t i = 0; i < contents.entryPoints.size(); ++i) {
        if (contents.entryPoints[i] == 0) continue;
        char head[32];
        std::snprintf(head, sizeof head, "  %08X  %4u", contents.entryPoints[i],
                      static_cast<unsigned>(contents.base + i));
        expected << head;
        for (const auto& [name, ordinal] : contents.names) {
            if (ordinal == i) expected << "  " << name;
        }
        expected << "\n";
    }
    ImageBuilder b(true);
    AddExports(b, b.AddSection(".edata", 0x4000, kData), contents);
    std::string text = DumpNameTables(b.Build());
    std::string heading = "  Entry Pt  Ordn  Name\n";
    ASSERT_NE(text.find(heading), std::string::npos);
    EXPECT_EQ(text.substr(text.find(heading) + heading.size()), expected.str() + "\n");
}

// A short mangled name can demangle to a text dozens of times longer (here 527 bytes give
// 24 KB through repeated substitutions). The names shown stop at eight times the file size
// plus 64 KiB, so such names cannot make the report many times larger than the file.
TEST(ExportTable, ExpandingDemangledNamesStopAtTheBudget) {
    std::string mangled = "_Z1fN";
    for (char c = 'a'; c <= 'j'; ++c) mangled += std::string("10abcdefghi") + c;
    mangled += "E";
    for (int i = 0; i < 200; ++i) mangled += "S8_";
    ExportContents contents;
    contents.moduleName = "EXPAND.dll";
    for (uint16_t i = 0; i < 100; ++i) {
        contents.entryPoints.push_back(0x1000 + 16u * i);
        contents.names.push_back({mangled, i});
    }
    ImageBuilder b(false);
    AddExports(b, b.AddSection(".edata", 0x4000, kData), contents);
    Bytes file = b.Build();
    std::string text = DumpNameTables(file);

    const std::string demangledStart = "  f(abcdefghia::abcdefghib::";
    size_t shown = 0;
    size_t shownBytes = 0;
    for (size_t at = text.find(demangledStart); at != std::string::npos;
         at = text.find(demangledStart, at + 1)) {
        ++shown;
        shownBytes = text.find('\n', at) - at - 2;  // one demangled name
    }
    ASSERT_GT(shownBytes, 24000u);
    EXPECT_EQ(shown, (8 * file.size() + 65536) / shownBytes);
    EXPECT_NE(text.find("  [truncated: past end of file]\n"), std::string::npos);
}

}  // namespace
}  // namespace tarsel::test
