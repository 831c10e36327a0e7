// The separate debug file report.
#include "debuginfo/debug_file.h"

#include <gtest/gtest.h>

#include "debuginfo/debug_test_util.h"
#include "support/debug_builder.h"
#include "support/golden.h"
#include "support/json_golden.h"
#include "support/object_builder.h"

namespace tarsel::test {
namespace {

std::string Dump(const Bytes& file) {
    ExactBuffer buffer(file);
    return DumpToString(std::span<const uint8_t>(buffer.view().data(), buffer.view().size()));
}

DebugFileBuilder SampleDebugFile() {
    DebugFileBuilder d;
    d.timeDateStamp = 0x5F5E1000;
    d.checkSum = 0x1234;
    d.AddSection(".text", 0x1000, 0x200, 0x60000020);
    d.AddSection(".data", 0x2000, 0x100, 0xC0000040);
    d.exportedNames.Str("_main").Str("_data").Zeros(0x20 - 12);

    ObjectBuilder symbols(0x14C);
    symbols.AddSymbol(".text", 0x1000, 1, 0, 3, {SectionAux(0x10, 0, 0)});
    symbols.AddSymbol("_main", 0x1000, 1, 0x20, 2);
    d.AddEntry(1, CoffSymbolsData(symbols));

    CodeViewBuilder cv;
    cv.Add(0x120, CodeViewBuilder::Module(0, 0, {{1, 0, 0x200}}, "CV", "main.obj"));
    Bytes publics = CodeViewBuilder::DataSymbol(0x203, 1, 0x1000, 0, "_main");
    cv.Add(0x12A, CodeViewBuilder::GlobalPub(publics), 0);
    d.AddEntry(2, cv.Build()).minorVersion = 9;
    return d;
}

TEST(DebugFile, HeaderSectionsDirectorySymbolsAndCodeView) {
    DebugFileBuilder d = SampleDebugFile();
    // Two sections and 0x20 bytes of exported names put the directory at 48 + 80 + 32.
    ASSERT_EQ(d.DirectoryOffset(), 160u);
    ExpectGolden(Dump(d.Build()), "debug/debug_file.txt");
}

// The same report as data: the separate debug header, sections, the debug directory, the
// COFF symbols header and the CodeView directory, module and publics.
TEST(DebugFile, AsJson) {
    ExactBuffer buffer(SampleDebugFile().Build());
    ExpectJsonGolden(DumpToJson(std::span<const uint8_t>(buffer.view().data(), buffer.view().size())),
                     "debug_file.json");
}

TEST(DebugFile, TimeStampsWithoutATime) {
    for (uint32_t stamp : {0u, 0xFFFFFFFFu}) {
        DebugFileBuilder d;
        d.timeDateStamp = stamp;
        std::string out = Dump(d.Build());
        EXPECT_NE(out.find(std::string("  TimeDateStamp:                ") +
                           (stamp ? "FFFFFFFF" : "00000000") + " -> <none>\n  CheckSum:  "),
                  std::string::npos)
            << out;
    }
}

TEST(DebugFile, DirectorySmallerThanAnEntryShowsNoDebugData) {
    DebugFileBuilder d = SampleDebugFile();
    d.debugDirectorySize = 27;
    std::string out = Dump(d.Build());
    EXPECT_EQ(out.find("Debug Formats in File"), std::string::npos);
    EXPECT_EQ(out.find("COFF Debug Info Header"), std::string::npos);
    EXPECT_EQ(out.find("CodeView"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 3), "\n\n\n");  // section table, then step 15's blank line
}

TEST(DebugFile, AnyCodeViewSignatureGoesToTheCodeViewDump) {
    DebugFileBuilder d;
    Bytes rsds;
    rsds.Str("RSDS", false).Zeros(24);
    d.AddEntry(2, rsds);
    std::string out = Dump(d.Build());
    size_t at = out.find("== CodeView Info at offset 0000004C==\nSignature: RSDS\n");
    ASSERT_NE(at, std::string::npos) << out;
    // The bytes after the signature are taken as lfoDirectory: 0 points back at the signature.
    EXPECT_EQ(out.substr(at + 54),
              "lfoDirectory: 00000000\n\nOMFDirHeader:\n  cbDirHeader: 5352\n"
              "  cbDirEntry: 5344\n  cDir: 0\n  lfoNextDir: 0\n  flags: 0\n\nOMFDirEntries:\n");
}

// With --modern the debug directory of a debug file carries the PDB identity of its RSDS
// entry after the rows, as an image's does, and its Type column is as wide as the longest
// name, two blanks before the Size column; the CodeView dump after it stays as it was.
TEST(DebugFile, ModernShowsThePdbIdentityAfterTheRows) {
    DebugFileBuilder d;
    Bytes rsds;
    rsds.Str("RSDS", false);
    for (uint8_t b = 1; b <= 16; ++b) rsds.U8(b);
    rsds.U32(0x1A).Str("app.pdb");
    d.AddEntry(2, rsds);
    std::string classic = Dump(d.Build());
    ScopedOptions scoped;
    Options.modern = 1;
    std::string modern = Dump(d.Build());
    const std::string identity =
        "  PDB path:                     app.pdb\n"
        "  GUID:                         {04030201-0605-0807-090A-0B0C0D0E0F10}\n"
        "  Age:                          26\n"
        "  Symbol server key:            0403020106050807090A0B0C0D0E0F101A\n";
    size_t row = modern.find("  CODEVIEW ");
    ASSERT_NE(row, std::string::npos) << modern;
    size_t after = modern.find('\n', row) + 1;
    EXPECT_EQ(modern.substr(after, identity.size()), identity);
    const std::string classicTable =
        "  Type            Size     Address  FilePtr  Charactr TimeDate Version\n"
        "  --------------- -------- -------- -------- -------- -------- --------\n"
        "  CODEVIEW        00000020 00000000 0000004C 00000000 00000000 0.00\n";
    const std::string modernTable =
        "  Type                   Size     Address  FilePtr  Charactr TimeDate Version\n"
        "  ---------------------  -------- -------- -------- -------- -------- --------\n"
        "  CODEVIEW               00000020 00000000 0000004C 00000000 00000000 0.00\n";
    size_t table = classic.find(classicTable);
    ASSERT_NE(table, std::string::npos) << classic;
    std::string expected = classic;
    expected.replace(table, classicTable.size(), modernTable);
    EXPECT_EQ(modern.substr(0, after) + modern.substr(after + identity.size()), expected);
}

TEST(DebugFile, HeaderShorterThanItsSizeEndsWithTheNote) {
    Bytes cut = DebugFileBuilder().Build();
    cut.Truncate(40);
    EXPECT_EQ(Dump(cut), "  [truncated: past end of file]\n");
}

}  // namespace
}  // namespace tarsel::test
