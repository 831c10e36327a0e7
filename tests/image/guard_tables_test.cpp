// The tables the load configuration points at, listed with -P under --modern: the SafeSEH
// handlers, the guard CF functions, the long-jump and EH-continuation targets, each RVA with
// its flag bytes and the name the exports or the COFF symbols give it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/name_table_builders.h"
#include "support/report_bound.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kTextRva = 0x1000;
constexpr uint32_t kDataRva = 0x2000;

// Where the fields that locate the tables lie, in the published layouts.
struct Layout {
    uint32_t size;  // of the whole structure, and the Size stored
    uint32_t seHandlerTable, seHandlerCount;
    uint32_t cfTable, cfCount, guardFlags;
    uint32_t longJumpTable, longJumpCount;
    uint32_t ehTable, ehCount;
    uint32_t pointer;  // the width of a pointer field
};
constexpr Layout kPe32 = {0xC0, 0x40, 0x44, 0x50, 0x54, 0x58, 0x70, 0x74, 0xA4, 0xA8, 4};
constexpr Layout kPe64 = {0x140, 0x60, 0x68, 0x80, 0x88, 0x90, 0xB0, 0xB8, 0x108, 0x110, 8};

// One table: its entries as stored, and the count the load configuration claims (-1: the
// number of entries given).
struct Table {
    std::vector<uint32_t> rvas;
    std::vector<uint8_t> flags;  // the extra bytes of each entry, one run per entry
    int64_t count = -1;
};

struct Fixture {
    bool pe32plus = false;
    uint32_t guardFlags = 0;
    Table seHandlers, cfFunctions, longJumps, ehContinuations;
    bool exports = true;   // "alpha" at 0x1010, "beta" at 0x1020 (and "zeta" at 0x1010)
    bool symbols = false;  // a COFF symbol table in the overlay
    uint32_t size = 0;     // non-zero: the load configuration's Size
};

// A COFF symbol record: a short name or, for an empty `name`, the long name at
// `stringOffset`.
void Symbol(Bytes& table, const std::string& name, uint32_t value, int16_t section,
            uint16_t type, uint8_t storageClass, uint32_t stringOffset = 0) {
    if (name.empty()) {
        table.U32(0).U32(stringOffset);
    } else {
        table.Field(name, 8, '\0');
    }
    table.U32(value).U16(static_cast<uint16_t>(section)).U16(type).U8(storageClass).U8(0);
}

// .text at 0x1000; .rdata at 0x2000 with the load configuration, the tables after it and
// the export table; with `symbols`, a symbol table whose values are offsets into .text.
Bytes Build(const Fixture& f) {
    const Layout& l = f.pe32plus ? kPe64 : kPe32;
    ImageBuilder b(f.pe32plus);
    b.AddSection(".text", kTextRva, 0x60000020).content.Zeros(0x100);
    ImageBuilder::Section& rdata = b.AddSection(".rdata", kDataRva, 0x40000040);
    Bytes& lc = rdata.content;
    lc.Zeros(l.size);
    lc.Put32(0, f.size ? f.size : l.size);
    lc.Put32(l.guardFlags, f.guardFlags);
    auto pointer = [&](uint32_t at, uint64_t v) {
        f.pe32plus ? lc.Put64(at, v) : lc.Put32(at, static_cast<uint32_t>(v));
    };
    uint32_t extra = f.guardFlags >> 28;
    auto place = [&](const Table& t, uint32_t tableAt, uint32_t countAt, uint32_t flagBytes) {
        if (t.rvas.empty() && t.count < 0) return;
        pointer(tableAt, b.imageBase + rdata.Here());
        pointer(countAt, t.count < 0 ? t.rvas.size() : static_cast<uint64_t>(t.count));
        for (size_t i = 0; i < t.rvas.size(); ++i) {
            lc.U32(t.rvas[i]);
            for (uint32_t k = 0; k < flagBytes; ++k) {
                size_t at = i * flagBytes + k;
                lc.U8(at < t.flags.size() ? t.flags[at] : 0);
            }
        }
    };
    place(f.seHandlers, l.seHandlerTable, l.seHandlerCount, 0);
    place(f.cfFunctions, l.cfTable, l.cfCount, extra);
    place(f.longJumps, l.longJumpTable, l.longJumpCount, extra);
    place(f.ehContinuations, l.ehTable, l.ehCount, extra);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, kDataRva, l.size);
    if (f.exports) {
        ExportContents e;
        e.moduleName = "guarded.dll";
        e.entryPoints = {0x1010, 0x1020};
        // The first name of a function in name-table order names it.
        e.names = {{"alpha", 0}, {"beta", 1}, {"zeta", 0}};
        AddExports(b, rdata, e);
    }
    if (f.symbols) {
        Bytes& s = b.overlay;
        Symbol(s, ".text", 0, 1, 0, 3);               // a section symbol: never a name
        Symbol(s, "cf_one", 0x10, 1, 0x20, 2);        // 0x1010: the export name wins
        Symbol(s, "local", 0x30, 1, 0x20, 3);         // STATIC with a type: 0x1030
        Symbol(s, "label", 0x40, 1, 0, 3);            // STATIC without one: never
        Symbol(s, "", 0x50, 1, 0x20, 2, 4);           // long name: 0x1050
        Symbol(s, "absolute", 0x1060, -1, 0x20, 2);   // ABS: not in a section
        s.U32(4 + 23).Str("a_long_function_name_");  // the string table
        b.pointerToSymbolTable = b.OverlayOffset();
        b.numberOfSymbols = 6;
    }
    return b.Build();
}

// The text of PrintLoadConfig under --modern with -P.
std::string Dump(const Bytes& file, bool pe32plus, bool modern = true, bool listPdata = true) {
    OptionsRecord o;
    o.modern = modern;
    o.listPdata = listPdata;
    ScopedOptions scoped(o);
    auto print = [](const auto& image) {
        TextReport report;
        PrintLoadConfig(report, image);
    };
    return pe32plus ? CaptureBlock<Pe64>(file, print) : CaptureBlock<Pe32>(file, print);
}

// What follows the load configuration block.
std::string Tables(const std::string& text) {
    size_t end = text.find("\n\n");
    return end == std::string::npos ? "" : text.substr(end + 2);
}

// Every table of a PE32 image: one extra byte per guard entry, names from the exports.
TEST(GuardTables, Pe32TablesWithExportNames) {
    Fixture f;
    // CF_INSTRUMENTED, CF_FUNCTION_TABLE_PRESENT, CF_LONGJUMP_TABLE_PRESENT,
    // EH_CONTINUATION_TABLE_PRESENT, one extra byte per entry.
    f.guardFlags = 0x10410500;
    f.seHandlers.rvas = {0x1020, 0x1080};
    f.cfFunctions.rvas = {0x1010, 0x1020, 0x1030};
    f.cfFunctions.flags = {0x00, 0x01, 0x02};  // FID_SUPPRESSED, EXPORT_SUPPRESSED
    f.longJumps.rvas = {0x1044};
    f.ehContinuations.rvas = {0x1048, 0x1010};
    ExpectGolden(Tables(Dump(Build(f), false)), "image/guard_tables_pe32.txt");
}

// A PE32+ image with two extra bytes per entry, names from the exports and then from the
// COFF symbols; PE32+ has no SafeSEH table, whatever its fields hold.
TEST(GuardTables, Pe32PlusTablesWithSymbolNames) {
    Fixture f;
    f.pe32plus = true;
    f.symbols = true;
    f.guardFlags = 0x20000500;
    f.seHandlers.rvas = {0x1010};
    f.cfFunctions.rvas = {0x1010, 0x1030, 0x1040, 0x1050, 0x1060};
    f.cfFunctions.flags = {0, 0, 1, 0, 0, 0, 8, 0x80, 0, 0};
    ExpectGolden(Tables(Dump(Build(f), true)), "image/guard_tables_pe32plus.txt");
}

// When the tables are left out, or end early.
struct TableCase {
    const char* what;
    Fixture fixture;
    bool modern, listPdata;
    const char* tables;  // all that follows the load configuration block
};

Fixture WithCf(std::vector<uint32_t> rvas, int64_t count = -1, uint32_t guardFlags = 0x500) {
    Fixture f;
    f.guardFlags = guardFlags;
    f.exports = false;
    f.cfFunctions.rvas = std::move(rvas);
    f.cfFunctions.count = count;
    return f;
}

const TableCase kTableCases[] = {
    {"without -P", WithCf({0x1010}), true, false, ""},
    {"without --modern", WithCf({0x1010}), false, true, ""},
    {"a count of 0", WithCf({0x1010}, 0), true, true, ""},
    {"a count past the end of the file",
     WithCf({0x1010, 0x1020}, 0x7FFFFFFF), true, true,
     // The export table is left out: the section's raw data is zero up to 0x200 bytes.
     nullptr},
    {"Size ends before the count", [] {
         Fixture f = WithCf({0x1010});
         f.size = 0x54;
         return f;
     }(), true, true, ""},
};

TEST(GuardTables, ListedOnlyWhenTheirFieldsSayAndAsFarAsTheFileHolds) {
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.what);
        std::string out = Dump(Build(c.fixture), false, c.modern, c.listPdata);
        if (c.tables) {
            EXPECT_EQ(Tables(out), c.tables);
            continue;
        }
        // The section holds 0x200 bytes of raw data and the file ends there: after the two
        // entries come the zeros of the rest of the raw data, then the note.
        std::string tables = Tables(out);
        uint32_t fits = (0x200 - 0xC0) / 4;
        std::string expected = "Guard CF Function Table:\n  RVA       Name\n  00001010\n  00001020\n";
        for (uint32_t i = 2; i < fits; ++i) expected += "  00000000\n";
        expected += "  [truncated: past end of file]\n\n";
        EXPECT_EQ(tables, expected);
    }
}

TEST(GuardTables, TableOutsideTheImageIsNotEntered) {
    Fixture f = WithCf({0x1010});
    Bytes file = Build(f);
    // GuardCFFunctionTable below ImageBase, then at an RVA that no section holds.
    // The load configuration is the content of the second section, after .text's.
    ImageBuilder layout(false);
    layout.AddSection(".text", kTextRva, 0x60000020).content.Zeros(0x100);
    layout.AddSection(".rdata", kDataRva, 0x40000040);
    const uint32_t field = layout.SectionFileOffset(1) + kPe32.cfTable;
    const char* expected =
        "Guard CF Function Table:\n  [not entered: the table lies in no section]\n\n";
    for (uint32_t va : {0x2100u, 0x409000u}) {
        SCOPED_TRACE(va);
        file.Put32(field, va);
        EXPECT_EQ(Tables(Dump(file, false)), expected);
    }
}

// Entries that all name one long export would print its name once per entry: the reads
// and the names are charged to the listing's budget, which cuts it off.
TEST(GuardTables, EntriesSharingOneLongNameStopAtTheBudget) {
    constexpr uint32_t kEntries = 20000;
    const std::string name(20000, 'N');
    ImageBuilder b(false);
    b.AddSection(".text", kTextRva, 0x60000020).content.Zeros(0x100);
    ImageBuilder::Section& rdata = b.AddSection(".rdata", kDataRva, 0x40000040);
    Bytes& lc = rdata.content;
    lc.Zeros(kPe32.size);
    lc.Put32(0, kPe32.size);
    lc.Put32(kPe32.cfTable, static_cast<uint32_t>(b.imageBase) + rdata.Here());
    lc.Put32(kPe32.cfCount, kEntries);
    for (uint32_t i = 0; i < kEntries; ++i) lc.U32(0x1010);
    ExportContents e;
    e.moduleName = "long.dll";
    e.entryPoints = {0x1010};
    e.names = {{name, 0}};
    AddExports(b, rdata, e);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, kDataRva, kPe32.size);
    Bytes file = b.Build();

    std::string out = Tables(Dump(file, false));
    size_t named = 0;
    for (size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + 1)) {
        ++named;
        at += name.size() - 1;
    }
    // Twice the file's size plus 64 KiB of reads, each entry charged with its name.
    const size_t reads = 2 * file.size() + 65536;
    EXPECT_EQ(named, reads / (4 + name.size() + 1));
    EXPECT_LT(out.size(), ReportBound(file.size()));
    const std::string end = "  [truncated: past end of file]\n\n";
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
}

// The tables told to the shape-checking renderer: well shaped, the same text, and the keys
// of each entry.
TEST(GuardTables, WellShapedAndTheSameText) {
    Fixture f;
    f.symbols = true;
    f.guardFlags = 0x10410500;
    f.seHandlers.rvas = {0x1020};
    f.cfFunctions.rvas = {0x1010, 0x1030};
    f.longJumps.rvas = {0x1050};
    f.ehContinuations.rvas = {0x1048};
    Bytes file = Build(f);
    OptionsRecord o;
    o.modern = 1;
    o.listPdata = 1;
    ScopedOptions scoped(o);
    ShapeReport shape;
    std::string shapeText = CaptureBlock<Pe32>(file, [&](const auto& image) {
        shape.BeginFile();
        PrintLoadConfig(shape, image);
        shape.EndFile();
    });
    EXPECT_THAT(shape.Faults(), testing::IsEmpty());
    EXPECT_EQ(shapeText, Dump(file, false));
    for (const char* path : {"load_config.dependent_load_flags",
                             "load_config.se_handlers.entries[0].rva",
                             "load_config.se_handlers.entries[0].name",
                             "load_config.guard_cf_functions.stride",
                             "load_config.guard_cf_functions.entries[1].flags",
                             "load_config.guard_cf_functions.entries[1].name",
                             "load_config.guard_long_jump_targets.entries[0].name",
                             "load_config.guard_eh_continuations.entries[0].rva"}) {
        EXPECT_THAT(shape.FieldPaths(), testing::Contains(path));
    }
}

}  // namespace
}  // namespace tarsel::test
