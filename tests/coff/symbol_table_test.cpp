// The COFF symbol table: the listing, the cursor walk, the lookups and damaged tables.
#include "report/output_buffer.h"
#include "coff/symbol_table.h"

#include <gtest/gtest.h>

#include <string>

#include "common/output.h"
#include "support/golden.h"
#include "support/object_builder.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

// The listing of the table that `object` holds at its file header's position.
std::string ListSymbols(const Bytes& object, uint64_t firstSymbol, uint32_t count) {
    StringSink sink;
    SetOutputSink(&sink);
    SymbolTableView table(ByteView(object.vec().data(), object.size()), firstSymbol, count);
    ShapeReport report;
    PrintSymbolTable(report, table);
    FlushOutput();
    SetOutputSink(nullptr);
    report.CheckClosed();
    EXPECT_EQ(report.Faults(), std::vector<std::string>{});
    return sink.text;
}

ObjectBuilder SampleObject() {
    ObjectBuilder o(0x14C);
    o.AddSection(".text", 0x60500020).content.Append({0x55, 0xC3});
    o.AddSymbol(".file", 0, -2, 0, 103, FileAux("src/a_rather_long_source_file_name.cpp"));
    o.AddSymbol(".text", 0, 1, 0, 3, {SectionAux(0x1C, 2, 0)});
    o.AddSymbol("_main", 0x10, 1, 0x20, 2, {FunctionAux(0, 0x2A, 0x64, 0)});
    o.AddSymbol("exactly8", 0x20, 1, 0, 2);
    o.AddSymbol("a_name_from_the_string_table", 0x30, 1, 0x20, 2);
    o.AddSymbol("_printf", 0, 0, 0x20, 2);
    o.AddSymbol("_absolute", 0x1234, -1, 0, 3);
    o.AddSymbol("_odd", 0, -3, 0, 19);
    o.AddSymbol(".ef", 0x40, 1, 0, 255, {SectionAux(0, 0, 0)});
    o.AddSymbol("$assoc", 0, 2, 0, 3, {SectionAux(8, 0, 0, 0xFFFE)});
    o.AddSymbol("_weak", 0, 0, 0, 105, {FunctionAux(3, 0, 0, 0)});
    o.AddSymbol("_datum", 0x50, 1, 0, 2, {SectionAux(4, 0, 0)});
    return o;
}

TEST(SymbolTable, ListingShowsEveryKindOfRecord) {
    ObjectBuilder o = SampleObject();
    Bytes b = o.Build();
    ExpectGolden(ListSymbols(b, o.SymbolTableOffset(), o.RecordCount()),
                 "coff/symbol_table_kinds.txt");
}

TEST(SymbolTable, EmptyTablePrintsTheHeadingsOnly) {
    ObjectBuilder o(0x14C);
    Bytes b = o.Build();
    EXPECT_EQ(ListSymbols(b, o.SymbolTableOffset(), 0),
              "Symbol Table - 0 entries  (* = auxillary symbol)\n"
              "Indx Sectn Value    Type  Storage  Name\n"
              "---- ----- -------- ----- -------  --------\n");
}

TEST(SymbolTable, CursorAccessorsAndIndexLookups) {
    ObjectBuilder o = SampleObject();
    Bytes b = o.Build();
    SymbolTableView table(ByteView(b.vec().data(), b.size()), o.SymbolTableOffset(),
                          o.RecordCount());
    EXPECT_EQ(table.SymbolCount(), o.RecordCount());
    EXPECT_EQ(table.SymbolAt(o.RecordCount()), nullptr);

    auto main = table.SymbolAt(6);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->Name(), "_main");
    EXPECT_EQ(main->Value(), 0x10u);
    EXPECT_EQ(main->SectionNumber(), 1);
    EXPECT_STREQ(main->TypeText(), "0020");
    EXPECT_STREQ(main->StorageClassText(), "EXTERNAL");
    EXPECT_EQ(main->NumberOfAuxSymbols(), 1);

    // An auxiliary record's index gives a cursor that reads the record as a symbol: the
    // third record of the file name holds "pp".
    auto aux = table.SymbolAt(3);
    ASSERT_NE(aux, nullptr);
    EXPECT_STREQ(aux->Name(), "pp");

    char buffer[64] = "untouched";
    EXPECT_FALSE(CopySymbolNameByIndex(nullptr, 6, buffer, sizeof buffer));  // no table
    EXPECT_STREQ(buffer, "untouched");
    SymbolTableView view(ByteView(b.vec().data(), b.size()), o.SymbolTableOffset(),
                         o.RecordCount());
    ASSERT_TRUE(CopySymbolNameByIndex(&view, 9, buffer, 8));
    EXPECT_STREQ(buffer, "a_name_");  // cut to capacity - 1
    EXPECT_FALSE(CopySymbolNameByIndex(&view, o.RecordCount(), buffer, sizeof buffer));
}

// Storage classes by value, classic and with --modern (which names the published classes
// 107 and 255 and keeps every other name and the fallback).
TEST(SymbolTable, StorageClassNamesClassicAndModern) {
    struct Case {
        uint8_t storageClass;
        const char* classic;
        const char* modern;
    };
    const Case cases[] = {
        {0, "NULL", "NULL"},           {18, "BIT_FIELD", "BIT_FIELD"},
        {19, "???", "???"},            {99, "???", "???"},
        {100, "BLOCK", "BLOCK"},       {105, "WEAK_EXTERNAL", "WEAK_EXTERNAL"},
        {106, "???", "???"},           {107, "???", "CLR_TOKEN"},
        {108, "???", "???"},           {255, "???", "END_OF_FUNCTION"},
    };
    ObjectBuilder o(0x14C);
    for (const auto& c : cases) o.AddSymbol("s", 0, 0, 0, c.storageClass);
    Bytes b = o.Build();
    SymbolTableView table(ByteView(b.vec().data(), b.size()), o.SymbolTableOffset(),
                          o.RecordCount());
    for (int modern = 0; modern <= 1; ++modern) {
        ScopedOptions s;
        Options.modern = modern;
        for (uint32_t i = 0; i < std::size(cases); ++i) {
            auto cursor = table.SymbolAt(i);
            ASSERT_NE(cursor, nullptr);
            EXPECT_STREQ(cursor->StorageClassText(), modern ? cases[i].modern : cases[i].classic)
                << unsigned{cases[i].storageClass};
        }
    }
}

TEST(SymbolTable, SectionNumberTexts) {
    const std::pair<int16_t, const char*> cases[] = {{-2, "DEBUG"}, {-1, "ABS"},  {0, "UNDEF"},
                                                     {1, "1"},      {0x1F, "1F"}, {-3, "FFFD"}};
    for (const auto& [number, text] : cases) {
        char buffer[10];
        SectionNumberText(number, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, text) << number;
    }
    char small[3];
    SectionNumberText(-2, small, sizeof small);
    EXPECT_STREQ(small, "DE");
}

// The name FindSymbolByValue must give, found the slow way: the first EXTERNAL, or STATIC
// with a non-zero Type, symbol of the walk with that value.
std::string LinearFind(const SymbolTableView& table, uint32_t value) {
    for (auto c = table.Next(nullptr); c; c = table.Next(std::move(c))) {
        bool functionLike = c->StorageClass() == 2 || (c->StorageClass() == 3 && c->Type() != 0);
        if (functionLike && c->Value() == value) return c->Name();
    }
    return "<none>";
}

TEST(SymbolTable, FindSymbolByValueAgreesWithTheLinearWalk) {
    ObjectBuilder o(0x8664);
    o.AddSymbol(".text", 0x100, 1, 0, 3, {SectionAux(0x40, 0, 0)});  // STATIC, Type 0
    o.AddSymbol("label_at_100", 0x100, 1, 0, 6);                     // LABEL
    o.AddSymbol("static_fn", 0x100, 1, 0x20, 3);
    o.AddSymbol("first_extern", 0x200, 1, 0x20, 2, {FunctionAux(0, 4, 0, 0)});
    o.AddSymbol("second_extern", 0x200, 1, 0x20, 2);
    o.AddSymbol("undefined_fn", 0, 0, 0x20, 2);
    o.AddSymbol("data_extern", 0x300, 2, 0, 2);
    Bytes b = o.Build();
    SymbolTableView table(ByteView(b.vec().data(), b.size()), o.SymbolTableOffset(),
                          o.RecordCount());
    for (uint32_t value : {0x100u, 0x200u, 0u, 0x300u, 0x400u}) {
        auto c = table.FindSymbolByValue(value);
        EXPECT_EQ(c ? std::string(c->Name()) : "<none>", LinearFind(table, value)) << value;
    }
    EXPECT_STREQ(table.FindSymbolByValue(0x100)->Name(), "static_fn");
    EXPECT_STREQ(table.FindSymbolByValue(0x200)->Name(), "first_extern");
    EXPECT_EQ(table.FindSymbolByValue(0x400), nullptr);
}

TEST(SymbolTable, CountRunningPastTheEndStopsAtTheLastWholeRecord) {
    ObjectBuilder o(0x14C);
    o.AddSymbol("_one", 1, 1, 0x20, 2);
    o.AddSymbol("_two", 2, 1, 0x20, 2, {FunctionAux(0, 0, 0, 0)});
    Bytes b = o.Build();
    // Cut the file inside the auxiliary record of _two, and claim far more records.
    b.Truncate(o.SymbolTableOffset() + 18 * 2 + 5);
    std::string text = ListSymbols(b, o.SymbolTableOffset(), 0xFFFFFFFF);
    EXPECT_EQ(text,
              "Symbol Table - FFFFFFFF entries  (* = auxillary symbol)\n"
              "Indx Sectn Value    Type  Storage  Name\n"
              "---- ----- -------- ----- -------  --------\n"
              "0000     1 00000001  0020 EXTERNAL _one\n"
              "0001     1 00000002  0020 EXTERNAL _two\n"
              "  [truncated: past end of file]\n");
    SymbolTableView table(ByteView(b.vec().data(), b.size()), o.SymbolTableOffset(), 0xFFFFFFFF);
    EXPECT_EQ(table.SymbolAt(2), nullptr);
    EXPECT_EQ(table.FindSymbolByValue(3), nullptr);
}

TEST(SymbolTable, DamagedLongNamesStayInsideTheFile) {
    ObjectBuilder o(0x14C);
    o.AddSymbol("_good", 0, 1, 0, 2);
    o.AddSymbol("_beyond", 0, 1, 0, 2);
    o.AddSymbol("_cut", 0, 1, 0, 2);
    o.extraStrings.Str("tail\x01name", false);  // the file ends without a NUL
    Bytes b = o.Build();
    uint32_t table = o.SymbolTableOffset();
    uint32_t strings = table + 18 * o.RecordCount();
    // _beyond: a string table offset far past the end of the file.
    b.Put32(table + 18, 0);
    b.Put32(table + 18 + 4, 0x7FFFFFF0);
    // _cut: the unterminated text at the end of the string table.
    b.Put32(table + 36, 0);
    b.Put32(table + 36 + 4, static_cast<uint32_t>(b.size() - 9 - strings));
    ExpectGolden(ListSymbols(b, table, o.RecordCount()), "coff/symbol_table_damaged_names.txt");

    SymbolTableView view(ByteView(b.vec().data(), b.size()), table, o.RecordCount());
    EXPECT_STREQ(view.SymbolAt(1)->Name(), "(null)");
    EXPECT_STREQ(view.SymbolAt(2)->Name(), "tail\x01name");
}

// Records that all name one long string-table name would make the listing quadratic in the
// file size; the names shown stop at eight times the file size plus 64 KiB.
TEST(SymbolTable, RecordsSharingOneLongNameStopAtTheBudget) {
    constexpr uint32_t kRecords = 1000;
    const std::string name(20000, 'A');
    ObjectBuilder o(0x14C);
    o.AddSymbol(name, 0, 1, 0, 2);
    for (uint32_t i = 1; i < kRecords; ++i) o.AddSymbol("_x", 0, 1, 0, 2);
    Bytes b = o.Build();
    const uint32_t table = o.SymbolTableOffset();
    for (uint32_t i = 1; i < kRecords; ++i) {  // every record names the first one's string
        b.Put32(table + 18 * i, 0);
        b.Put32(table + 18 * i + 4, 4);
    }
    std::string listing = ListSymbols(b, table, o.RecordCount());
    const size_t budget = 8 * b.size() + 65536;
    size_t named = 0;
    for (size_t at = listing.find(name); at != std::string::npos;
         at = listing.find(name, at + name.size())) {
        ++named;
    }
    EXPECT_EQ(named, budget / name.size());
    EXPECT_EQ(listing.substr(listing.size() - 32), "  [truncated: past end of file]\n");
}

// A FILE symbol's auxiliary record laid out like a long name: four zero bytes, then the
// offset of the name in the string table.
AuxRecord FileNameInStrings(uint32_t offset) {
    AuxRecord aux{};
    for (int i = 0; i < 4; ++i) aux[4 + i] = static_cast<uint8_t>(offset >> (8 * i));
    return aux;
}

// GNU as writes source names of more than 18 characters to the string table.
TEST(SymbolTable, FileNamesFromTheStringTable) {
    ObjectBuilder o(0x8664);
    o.extraStrings.Str("lib32_libws2_32_a-in6addr_isloopback.c").Str("esc\x1B.c");
    o.AddSymbol(".file", 0, -2, 0, 103, {FileNameInStrings(4)});
    o.AddSymbol(".file", 0, -2, 0, 103, {FileNameInStrings(4 + 39)});    // shown escaped
    o.AddSymbol(".file", 0, -2, 0, 103, {FileNameInStrings(0)});         // an empty name
    o.AddSymbol(".file", 0, -2, 0, 103, {FileNameInStrings(0x7FFFFFF0)});  // outside the file
    o.AddSymbol(".file", 0, -2, 0, 103, FileAux("short.c"));             // stored in place
    o.AddSymbol("_inplace", 0, 1, 0x20, 2);  // 8 characters: no string
    Bytes b = o.Build();
    ExpectGolden(ListSymbols(b, o.SymbolTableOffset(), o.RecordCount()),
                 "coff/symbol_table_file_names.txt");
}

// Many FILE symbols naming one long string are charged to the names budget like long
// symbol names; the aux line shows at most 1023 characters of it.
TEST(SymbolTable, FileSymbolsSharingOneLongNameStopAtTheBudget) {
    constexpr uint32_t kSymbols = 3000;
    const std::string name(5000, 'F');
    ObjectBuilder o(0x8664);
    o.extraStrings.Str(name);
    for (uint32_t i = 0; i < kSymbols; ++i) {
        o.AddSymbol(".file", 0, -2, 0, 103, {FileNameInStrings(4)});
    }
    Bytes b = o.Build();
    std::string listing = ListSymbols(b, o.SymbolTableOffset(), o.RecordCount());
    const std::string shown = "     * " + std::string(1023, 'F') + "\n";
    const size_t budget = 8 * b.size() + 65536;
    size_t lines = 0;
    for (size_t at = listing.find(shown); at != std::string::npos;
         at = listing.find(shown, at + shown.size())) {
        ++lines;
    }
    // The ".file" names of the rows are charged too.
    EXPECT_EQ(lines, budget / (1023 + 5));
    EXPECT_EQ(listing.substr(listing.size() - 32), "  [truncated: past end of file]\n");
}

}  // namespace
}  // namespace tarsel::test
