// The delay-load import listing: RVA-based and virtual-address descriptors, both entry
// widths, names as stored, and the tables that cannot be located.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/name_table_builders.h"

namespace tarsel::test {
namespace {

// The section flags given to each `.didat` section here: initialized data that can be read.
constexpr uint32_t kData = 0x40000040;

// Five descriptors stand in one array and three of them are patched after layout, so a single
// listing covers both addressing forms and each broken table. AFTER.dll is intact; it must stay
// out of the listing because the unreadable name before it ends the walk.
TEST(DelayImportTable, Pe32Descriptors) {
    ImageBuilder b(false);
    auto& data = b.AddSection(".didat", 0x3000, kData);
    DelayModule rvaBased{"RVA.dll", {ByName(1, "_Z3fooi"), ByOrdinal(12), ByName(3, "Third")}};
    rvaBased.timeDateStamp = 0x50000000;
    rvaBased.moduleHandleRva = 0x3400;
    rvaBased.addressTableRva = 0x3410;
    rvaBased.boundTableRva = 0x3420;
    rvaBased.unloadTableRva = 0x3430;
    DelayModule vaBased{"VA.dll", {ByName(4, "Older"), ByOrdinal(2)}};
    vaBased.attributes = 0;
    // With `attributes` 0 the descriptor holds virtual addresses, so this is 0x403400 where
    // RVA.dll's descriptor has 0x3400.
    vaBased.moduleHandleRva = 0x403400;
    DelayLayout layout = AddDelayImports(b, data,
                                         {rvaBased,
                                          vaBased,
                                          {"NOINT.dll", {ByName(5, "Lost")}},
                                          {"BADNAME.dll", {}},
                                          {"AFTER.dll", {ByName(6, "Unseen")}}});
    // Turns a descriptor's index into an offset in the section's content, which is what Put32
    // takes. A descriptor is 32 bytes, with its name at +4 and its import name table at +16, so
    // descriptor(2) + 16 lies 80 bytes into the array.
    auto descriptor = [&](int m) { return layout.descriptorsRva - data.Rva() + 32 * m; };
    // RVA.dll's third entry names a hint/name entry that no section holds.
    data.content.Put32(layout.nameTableRva[0] - data.Rva() + 8, 0x9000);
    // NOINT.dll's import name table lies in no section.
    data.content.Put32(descriptor(2) + 16, 0x9000);
    // BADNAME.dll's name lies in no section: the listing ends there.
    data.content.Put32(descriptor(3) + 4, 0x9000);
    ExpectGolden(DumpNameTables(b.Build()), "image/delay_imports_pe32.txt");
}

TEST(DelayImportTable, Pe32PlusDescriptors) {
    ImageBuilder b(true);
    auto& data = b.AddSection(".didat", 0x3000, kData);
    DelayModule vaBased{"VA64.dll", {ByName(7, "Wide"), ByOrdinal(0x4321)}};
    vaBased.attributes = 0;
    AddDelayImports(b, data,
                    {{"RVA64.dll", {ByOrdinal(1), ByName(2, "Named")}, 1, 0x12345678}, vaBased});
    ExpectGolden(DumpNameTables(b.Build()), "image/delay_imports_pe32plus.txt");
}

TEST(DelayImportTable, EmptyArrayAndMissingDirectory) {
    ImageBuilder b(false);
    auto& data = b.AddSection(".didat", 0x3000, kData);
    // The first 32 zero bytes already form the terminating descriptor, so the heading and a blank
    // line are all that prints.
    data.content.Zeros(64);
    b.SetDataDirectory(13, 0x3000, 32);
    EXPECT_EQ(DumpNameTables(b.Build()), "Delay Imports Table:\n\n");
    // No section holds 0x8000, so the table cannot be located and even the heading is left out.
    b.SetDataDirectory(13, 0x8000, 32);
    EXPECT_EQ(DumpNameTables(b.Build()), "");
}

TEST(DelayImportTable, NameTablePastTheEndOfTheFile) {
    ImageBuilder b(true);
    auto& data = b.AddSection(".didat", 0x3000, kData);
    DelayLayout layout = AddDelayImports(b, data, {{"CUT.dll", {ByOrdinal(1), ByOrdinal(2)}}});
    data.virtualSize = 0x1000;
    Bytes file = b.Build();
    // Name table entries are 8 bytes in PE32+. Keeping 12 leaves the first whole and cuts the
    // second in half, so ordinal 1 is listed before the note.
    file.Truncate(b.SectionFileOffset(0) + (layout.nameTableRva[0] - data.Rva()) + 12);
    std::string text = DumpNameTables(file);
    EXPECT_EQ(text.substr(text.find("  Ordn  Name\n")),
              "  Ordn  Name\n     1\n  [truncated: past end of file]\n\n");
}

}  // namespace
}  // namespace tarsel::test
