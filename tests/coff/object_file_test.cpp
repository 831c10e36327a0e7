// The object report: headers, relocations, symbols, line numbers and hex dumps by switch,
// the ROM image report, and objects whose tables run past the end of the file.
#include "coff/object_file.h"

#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/json_golden.h"
#include "support/object_builder.h"

namespace tarsel::test {
namespace {

OptionsRecord Switches(bool relocations, bool symbols, bool lines, bool hex) {
    OptionsRecord o;
    o.listBaseRelocations = relocations;
    o.listSymbolTable = symbols;
    o.listLineNumbers = lines;
    o.listHexDumps = hex;
    return o;
}

// An object with one relocated, line-numbered code section and a data section.
ObjectBuilder CodeObject(uint16_t machine, std::initializer_list<uint16_t> relocationTypes) {
    ObjectBuilder o(machine);
    auto& text = o.AddSection(".text", 0x60500020);
    text.content.Append({0x55, 0x8B, 0xEC, 0xE8, 0, 0, 0, 0, 0x5D, 0xC3});
    uint32_t address = 4;
    for (uint16_t type : relocationTypes) text.relocations.push_back({address++, 2, type});
    text.lineNumbers = {{3, 0}, {0x3, 12}, {0x1A, 12345}, {0x123456, 7}, {0x63, 0}};
    o.AddSection(".data", 0xC0300040).content.Append({1, 2, 3, 4});
    o.AddSymbol(".text", 0, 1, 0, 3, {SectionAux(10, 1, 4)});
    o.AddSymbol("_printf", 0, 0, 0x20, 2);
    o.AddSymbol("_main", 0, 1, 0x20, 2, {FunctionAux(0, 10, 0, 0)});
    return o;
}

ObjectBuilder I386Object() {
    ObjectBuilder o = CodeObject(0x14C, {0x0014, 0x000C, 0x000D, 0x0006});
    o.timeDateStamp = 0x5F000000;
    o.characteristics = 0x0104;
    return o;
}

TEST(ObjectFile, I386ObjectWithEverySwitch) {
    ScopedOptions s(Switches(true, true, true, true));
    ExpectGolden(DumpToString(I386Object().Build()), "coff/object_i386_all.txt");
}

// The same report as data: sections, relocations with their symbols, the symbol table with
// its auxiliary records, line numbers and hex dumps.
TEST(ObjectFile, I386ObjectAsJson) {
    ScopedOptions s(Switches(true, true, true, true));
    ExpectJsonGolden(DumpToJson(I386Object().Build()), "object_i386_all.json");
}

TEST(ObjectFile, RelocationTypeNamesByMachine) {
    struct Case {
        uint16_t machine, type;
        const char* name;
    };
    const Case cases[] = {
        {0x14C, 0x0000, "ABSOLUTE"}, {0x14C, 0x0014, "REL32"},      {0x14C, 0x000C, "CLRTOKEN"},
        {0x14C, 0x000D, "???_D"},    {0x200, 0x0003, "IMM64"},      {0x200, 0x001F, "ADDEND"},
        {0x200, 0x000F, "???_F"},    {0x200, 0x001A, "IMMGPREL64"}, {0x8664, 0x0004, "???_4"},
        {0x184, 0x0001, "???_1"},    {0x14C, 0xFFFF, "???_FFFF"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        RelocationTypeName(c.machine, c.type, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.name) << c.machine << " " << c.type;
    }
    char small[4];
    RelocationTypeName(0x14C, 0x0014, small, sizeof small);
    EXPECT_STREQ(small, "REL");
}

TEST(ObjectFile, Ia64AndX64RelocationsAndAnEmptyRelocationTable) {
    ScopedOptions s(Switches(true, false, false, false));
    std::string text;
    for (auto [machine, types] :
         {std::pair{uint16_t{0x200}, std::vector<uint16_t>{0x0006, 0x001C, 0x000F}},
          std::pair{uint16_t{0x8664}, std::vector<uint16_t>{0x0004, 0x0001}}}) {
        ObjectBuilder o(machine);
        auto& code = o.AddSection(".text", 0x60500020);
        code.content.Append({0x90, 0x90, 0x90, 0x90});
        for (uint16_t type : types) code.relocations.push_back({0, 1, type});
        // A section named with all eight characters, whose relocation pointer is set but
        // whose count is 0: its heading and an empty line.
        o.AddSection(".textbss", 0xE0000080).content.Append({0});
        Bytes b = o.Build();
        b.Put32(o.SectionHeaderOffset(1) + 24, 0x80);
        std::string dump = DumpToString(b);
        text += dump.substr(dump.find("Section 01"));
    }
    ExpectGolden(text, "coff/object_ia64_x64_relocations.txt");
}

// With --modern: the published names of x64, ARM64 and ARM (ARMNT and the older ARM
// machines alike) besides i386 and IA64; a type a machine leaves unnamed, and every type
// of the machines without a table, still shows its number.
TEST(ObjectFile, ModernRelocationTypeNamesByMachine) {
    ScopedOptions modern;
    Options.modern = 1;
    struct Case {
        uint16_t machine, type;
        const char* name;
    };
    const Case cases[] = {
        {0x14C, 0x000D, "SECREL7"},      {0x14C, 0x0014, "REL32"},
        {0x14C, 0x0003, "???_3"},        {0x200, 0x001F, "ADDEND"},
        {0x8664, 0x0000, "ABSOLUTE"},    {0x8664, 0x0001, "ADDR64"},
        {0x8664, 0x0004, "REL32"},       {0x8664, 0x0009, "REL32_5"},
        {0x8664, 0x000C, "SECREL7"},     {0x8664, 0x0010, "SSPAN32"},
        {0x8664, 0x0011, "???_11"},      {0xAA64, 0x0003, "BRANCH26"},
        {0xAA64, 0x0004, "PAGEBASE_REL21"}, {0xAA64, 0x0007, "PAGEOFFSET_12L"},
        {0xAA64, 0x000A, "SECREL_HIGH12A"}, {0xAA64, 0x000E, "ADDR64"},
        {0xAA64, 0x0011, "REL32"},       {0xAA64, 0x0012, "???_12"},
        {0xA641, 0x0001, "ADDR32"},      {0xA64E, 0x0010, "BRANCH14"},
        {0x1C4, 0x0011, "MOV32T"},       {0x1C4, 0x0014, "BRANCH24T"},
        {0x1C4, 0x0015, "BLX23T"},       {0x1C4, 0x0013, "???_13"},
        {0x1C0, 0x0003, "BRANCH24"},     {0x1C2, 0x0016, "PAIR"},
        {0x184, 0x0001, "???_1"},        {0x5064, 0x0001, "???_1"},
    };
    for (const auto& c : cases) {
        char buffer[32];
        RelocationTypeName(c.machine, c.type, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.name) << std::hex << c.machine << " " << c.type;
    }
}

TEST(ObjectFile, ModernX64RelocationListing) {
    OptionsRecord o = Switches(true, false, false, false);
    o.modern = 1;
    ScopedOptions s(o);
    ObjectBuilder x64 = CodeObject(0x8664, {});
    for (uint16_t type = 0; type <= 0x11; ++type) {
        x64.section(0).relocations.push_back({4u * type, 2, type});
    }
    std::string dump = DumpToString(x64.Build());
    ExpectGolden(dump.substr(dump.find("Section 01")), "coff/object_x64_relocations_modern.txt");
}

TEST(ObjectFile, LineNumbersWithoutSymbolTableShowEmptyNames) {
    ScopedOptions s(Switches(false, false, true, false));
    ObjectBuilder o = CodeObject(0x14C, {});
    std::string dump = DumpToString(o.Build());
    EXPECT_EQ(dump.substr(dump.find("Line Numbers")),
              "Line Numbers\n"
              "SymIndex: 3 ()\n"
              " Addr: 00003  Line: 0012\n"
              " Addr: 0001A  Line: 12345\n"
              " Addr: 123456  Line: 0007\n"
              "SymIndex: 63 ()\n"
              "\n");
}

TEST(ObjectFile, SymbolTableNeedsItsPointer) {
    ScopedOptions s(Switches(false, true, false, false));
    ObjectBuilder o = CodeObject(0x14C, {});
    o.writeSymbolTable = false;  // NumberOfSymbols stays set
    std::string dump = DumpToString(o.Build());
    EXPECT_EQ(dump.find("Symbol Table"), std::string::npos);
}

TEST(ObjectFile, NoSectionsPrintsHeadersOnly) {
    ObjectBuilder o(0x8664);
    o.writeSymbolTable = false;
    std::string dump = DumpToString(o.Build());
    EXPECT_EQ(dump.substr(dump.find("Section Table")), "Section Table\n\n");
}

TEST(ObjectFile, TablesPastTheEndStopWithTheNote) {
    ScopedOptions s(Switches(true, true, true, true));
    ObjectBuilder o = CodeObject(0x14C, {0x0014});
    Bytes b = o.Build();
    // Relocations, line numbers, raw data and the symbol table all reach beyond the end.
    b.Put16(o.SectionHeaderOffset(0) + 32, 0x2000);    // NumberOfRelocations
    b.Put16(o.SectionHeaderOffset(0) + 34, 0x8000);    // NumberOfLinenumbers
    b.Put32(o.SectionHeaderOffset(1) + 16, 0x10000);   // SizeOfRawData of .data
    b.Put32(8, static_cast<uint32_t>(b.size() - 20));  // PointerToSymbolTable: one record fits
    b.Put32(12, 0xFFFFFFFF);                           // NumberOfSymbols
    ExpectGolden(DumpToString(b), "coff/object_past_end.txt");
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Damaged headers that point every section at one relocation and line-number table would
// make both listings quadratic in the file size; each stops once it has read twice the file
// size plus 64 KiB, with the truncation note.
TEST(ObjectFile, SectionsSharingTablesStopAtTheBudget) {
    ScopedOptions s(Switches(true, false, true, false));
    constexpr size_t kEntries = 1000, kSections = 100;
    ObjectBuilder o(0x14C);
    o.writeSymbolTable = false;
    auto& text = o.AddSection(".text", 0x60500020);
    text.content.Zeros(16);
    for (uint32_t i = 0; i < kEntries; ++i) {
        text.relocations.push_back({i, 0, 0x14});
        text.lineNumbers.push_back({i, static_cast<uint16_t>(i + 1)});
    }
    for (size_t i = 1; i <= kSections; ++i) o.AddSection(".x", 0x40000040).noRawData = true;
    Bytes b = o.Build();
    const size_t first = o.SectionHeaderOffset(0);
    for (size_t i = 1; i <= kSections; ++i) {
        const size_t at = o.SectionHeaderOffset(i);
        for (size_t field = 24; field < 36; ++field) b.vec()[at + field] = b.vec()[first + field];
    }
    const uint64_t budget = 2 * b.size() + 65536;
    std::string dump = DumpToString(b);

    const size_t relocationLists = Count(dump, ") relocations\n");
    const size_t fullRelocationLists = (budget / 10) / kEntries;
    EXPECT_EQ(relocationLists, fullRelocationLists + 1);
    const size_t lineLists = Count(dump, "Line Numbers\n");
    const size_t fullLineLists = (budget / 6) / kEntries;
    EXPECT_EQ(lineLists, fullLineLists + 1);
    EXPECT_LT(lineLists, kSections);
    EXPECT_EQ(Count(dump, "  [truncated: past end of file]\n"), 2u);
    EXPECT_EQ(Count(dump, "  Address: "), budget / 10);
    EXPECT_EQ(Count(dump, " Addr: "), budget / 6);
}

TEST(ObjectFile, ShortFileShowsTheTruncatedHeader) {
    EXPECT_EQ(DumpToString(Bytes{0x4C, 0x01, 0x02}),
              "File Header\n  [truncated: past end of file]\n");
}

Bytes RomImage() {
    Bytes b;
    b.U16(0x184).U16(1).U32(0).U32(0).U32(0).U16(56).U16(0x0102);
    b.U16(0x107).U8(2).U8(5);
    for (uint32_t v = 1; v <= 13; ++v) b.U32(v * 0x111);
    b.Field(".text", 8, '\0').U32(0x40).U32(0x1000).U32(0x10).U32(0x70).U32(0).U32(0);
    b.U16(0).U16(0).U32(0x60000020);
    b.Zeros(16);
    return b;
}

TEST(RomImage, HeaderOptionalHeaderAndSectionTable) {
    ScopedOptions s(Switches(true, true, true, true));  // no effect on a ROM image
    ExpectGolden(DumpToString(RomImage()), "coff/rom_image.txt");
}

TEST(RomImage, AsJson) {
    ExpectJsonGolden(DumpToJson(RomImage()), "rom_image.json");
}

}  // namespace
}  // namespace tarsel::test
