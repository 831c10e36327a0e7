// The import listing: descriptors, lookup entries by name and ordinal, bound addresses, the
// entry width and ordinal rules, names, and damaged tables.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/name_table_builders.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kData = 0x40000040;  // initialized data, readable

Bytes Pe32Imports() {
    ImageBuilder b(false);
    auto& idata = b.AddSection(".idata", 0x2000, kData);
    AddImports(b, idata,
               {
                   {"KERNEL32.dll",
                    {ByName(0x276, "GetModuleHandleA"), ByOrdinal(17), ByName(5, "_Z3fooi"),
                     ByName(7, "?foo@@YAXH@Z")}},
                   {"OLDBOUND.dll",
                    {ByName(1, "Alpha", 0x77E61234), ByOrdinal(3, 0x77E65678)},
                    0x3B7D8410},
                   {"NEWBOUND.dll", {ByName(2, "Beta", 0x10001000)}, 0xFFFFFFFF, 0xFFFFFFFF},
                   {"NOILT.dll", {ByName(9, "Gamma"), ByOrdinal(4)}, 0, 0, false},
                   {"EMPTY.dll", {}},
               });
    return b.Build();
}

TEST(ImportTable, Pe32Modules) {
    ExpectGolden(DumpNameTables(Pe32Imports()), "image/imports_pe32.txt");
}

TEST(ImportTable, RawNamesWithDemanglingOff) {
    OptionsRecord o;
    o.demangleNames = 0;
    ScopedOptions scoped(o);
    ExpectGolden(DumpNameTables(Pe32Imports()), "image/imports_pe32_raw.txt");
}

TEST(ImportTable, Pe32PlusModules) {
    ImageBuilder b(true);
    auto& idata = b.AddSection(".idata", 0x3000, kData);
    ImportLayout layout =
        AddImports(b, idata,
                   {
                       {"USER32.dll", {ByName(0x1F0, "MessageBoxA"), ByOrdinal(0x1234)}},
                       {"BOUND64.dll",
                        {ByName(3, "Delta", 0x00007FF812345678), ByOrdinal(8, 0x00007FF8ABCDEF00)},
                        0xFFFFFFFF},
                       {"NONAME.dll", {ByName(1, "Omega")}},
                   });
    // An 8-byte entry with only bit 31 set is not an ordinal in PE32+: it names a hint/name
    // entry that no section holds.
    idata.content.Put64(layout.lookupRva[0] - idata.Rva() + 8, 0x80000005);
    // The third module's name lies in no section.
    idata.content.Put32(2 * 20 + 12, 0x9000);
    ExpectGolden(DumpNameTables(b.Build()), "image/imports_pe32plus.txt");
}

// The import entries follow SizeOfOptionalHeader for their width and Magic for the ordinal
// flag; the delay-load entries follow Magic alone. A header whose two fields disagree shows
// the difference.
TEST(ImportTable, WidthAndOrdinalRulesDifferFromDelayLoad) {
    for (bool pe32plus : {false, true}) {
        ImageBuilder b(pe32plus);
        b.sizeOfOptionalHeader = pe32plus ? 224 : 240;
        auto& data = b.AddSection(".rdata", 0x2000, kData);
        unsigned importWidth = pe32plus ? 4 : 8;
        ImportLayout imports = AddImports(
            b, data, {{"IMP.dll", {ByName(1, "ByName"), ByOrdinal(5), ByOrdinal(7)}}}, importWidth);
        if (!pe32plus) {
            // In an 8-byte entry of a PE32 image, bit 31 is the ordinal flag.
            data.content.Put64(imports.lookupRva[0] - data.Rva() + 16, 0x80000007);
        }
        AddDelayImports(b, data, {{"DLY.dll", {ByName(2, "Later"), ByOrdinal(6)}}});
        ExpectGolden(DumpNameTables(b.Build()), pe32plus ? "image/imports_mixed_pe32plus.txt"
                                                         : "image/imports_mixed_pe32.txt");
    }
}

TEST(ImportTable, DirectoryInNoSectionPrintsNothing) {
    ImageBuilder b(false);
    b.AddSection(".idata", 0x2000, kData).content.Zeros(0x100);
    b.SetDataDirectory(1, 0x8000, 40);
    EXPECT_EQ(DumpNameTables(b.Build()), "");
    b.SetDataDirectory(1, 0, 40);
    EXPECT_EQ(DumpNameTables(b.Build()), "");
}

TEST(ImportTable, LastDescriptorEndsOnNameAndStampAlone) {
    ImageBuilder b(false);
    auto& idata = b.AddSection(".idata", 0x2000, kData);
    AddImports(b, idata, {{"A.dll", {ByName(1, "F")}}});
    // The terminating descriptor has its other fields set.
    idata.content.Put32(20 + 0, 0x2100);
    idata.content.Put32(20 + 8, 0x1234);
    idata.content.Put32(20 + 16, 0x2100);
    std::string text = DumpNameTables(b.Build());
    EXPECT_EQ(text.find("(null)"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 12), "     1  F\n\n\n");
}

TEST(ImportTable, ListingStopsAtADescriptorWithoutTables) {
    ImageBuilder b(false);
    auto& idata = b.AddSection(".idata", 0x2000, kData);
    AddImports(b, idata, {{"A.dll", {ByName(1, "F")}}, {"B.dll", {ByName(2, "G")}}});
    idata.content.Put32(0, 0);   // OriginalFirstThunk
    idata.content.Put32(16, 0);  // FirstThunk
    std::string text = DumpNameTables(b.Build());
    EXPECT_EQ(text.find("B.dll"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 37), "  Import Address Table RVA: 00000000\n");
}

// A descriptor array that never ends fills the rest of the file; the listing stops at the
// end of the file with the note.
TEST(ImportTable, DescriptorArrayThatNeverEnds) {
    ImageBuilder b(false);
    auto& idata = b.AddSection(".idata", 0x2000, kData);
    idata.content.Str("M.dll");
    idata.content.Align(4);
    while (idata.content.size() < 0x200 - 20) {
        // Name 0x2000 ("M.dll"), no tables: but the stamp keeps each descriptor going.
        idata.content.U32(0x2100).U32(1).U32(0).U32(0x2000).U32(0x2100);
    }
    idata.content.U32(0x2100).U32(1).U32(0).U32(0x2000);  // cut by the end of the file
    idata.content.Put32(0x100, 0);                        // an empty lookup table
    b.SetDataDirectory(1, 0x2008, 0);
    Bytes file = b.Build();
    file.Truncate(b.SectionFileOffset(0) + idata.content.size());
    std::string text = DumpNameTables(file);
    EXPECT_EQ(text.substr(text.size() - 34), "\n  [truncated: past end of file]\n\n") << text;
}

TEST(ImportTable, LookupTablePastTheEndOfTheFile) {
    ImageBuilder b(false);
    auto& idata = b.AddSection(".idata", 0x2000, kData);
    AddImports(b, idata, {{"A.dll", {ByName(1, "First"), ByName(2, "Second")}}});
    idata.virtualSize = 0x1000;
    Bytes file = b.Build();
    // Keep the first lookup entry and two bytes of the second.
    uint32_t cut = b.SectionFileOffset(0) + 20 * 2 + 4 + 2;
    file.Truncate(cut);
    ExpectGolden(DumpNameTables(file), "image/imports_truncated.txt");
}

// Many descriptors sharing one long lookup table claim far more entries than the file
// holds: the listing is cut off instead of growing with the square of the file size.
TEST(ImportTable, SharedTablesStayLinearInTheFileSize) {
    ImageBuilder b(false);
    auto& idata = b.AddSection(".idata", 0x2000, kData);
    const uint32_t descriptors = 1000, entries = 1000;
    uint32_t tables = 0x2000 + 20 * (descriptors + 1);
    for (uint32_t i = 0; i < descriptors; ++i) {
        idata.content.U32(tables).U32(0).U32(0).U32(tables - 8).U32(tables);
    }
    idata.content.Zeros(20);
    for (uint32_t k = 0; k < entries; ++k) idata.content.U32(0x80000000u | k);
    idata.content.U32(0);
    idata.content.Put32(20 * descriptors + 12, 0);
    b.SetDataDirectory(1, 0x2000, 0);
    Bytes file = b.Build();
    std::string text = DumpNameTables(file);
    EXPECT_LT(text.size(), 40 * file.size());
    EXPECT_NE(text.find("  [truncated: past end of file]\n"), std::string::npos);
}

TEST(ImportTable, EscapeBytesInNamesNeverReachTheOutput) {
    ImageBuilder b(false);
    auto& idata = b.AddSection(".idata", 0x2000, kData);
    AddImports(b, idata, {{"EVIL\x1B[2J.dll", {ByName(1, "Func\x1B]0;title\x07")}}});
    std::string text = DumpNameTables(b.Build());
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
    EXPECT_NE(text.find("  EVIL\\x1B[2J.dll\n"), std::string::npos) << text;
    EXPECT_NE(text.find("     1  Func\\x1B]0;title\\x07\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tarsel::test
