// --modern on objects: every published machine, bigobj objects, short import members and
// other anonymous headers; weak external and COMDAT aux records, relocation symbol names
// and long section names. Without --modern the classic report stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "support/golden.h"
#include "support/object_builder.h"
#include "support/report_bound.h"

namespace tarsel::test {
namespace {

OptionsRecord Modern(bool relocations, bool symbols, bool lines, bool hex) {
    OptionsRecord o;
    o.modern = 1;
    o.listBaseRelocations = relocations;
    o.listSymbolTable = symbols;
    o.listLineNumbers = lines;
    o.listHexDumps = hex;
    return o;
}

// A code section with one relocation to a function and one to a data symbol, and a line
// table naming the function.
ObjectBuilder SmallObject(uint16_t machine) {
    ObjectBuilder o(machine);
    auto& text = o.AddSection(".text", 0x60500020);
    text.content.Append({0x1F, 0x20, 0x03, 0xD5, 0xC0, 0x03, 0x5F, 0xD6});
    text.relocations = {{0, 2, 0x0003}, {4, 4, 0x0001}};
    text.lineNumbers = {{2, 0}, {4, 3}};
    o.AddSymbol(".text", 0, 1, 0, 3, {SectionAux(8, 2, 2)});
    o.AddSymbol("machine_entry", 0, 1, 0x20, 2, {FunctionAux(0, 8, 0, 0)});
    o.AddSymbol("machine_data", 0, 0, 0, 2);
    return o;
}

// Machines the classic report refuses; --modern dumps an object of each like any other.
TEST(ModernObjects, ObjectsOfEveryPublishedMachine) {
    struct Case {
        uint16_t machine;
        bool published;
    };
    const Case cases[] = {{0x01C4, true}, {0xAA64, true}, {0xA641, true},  {0x5064, true},
                          {0x6264, true}, {0x01C2, true}, {0x1234, false}, {0x0000, false}};
    std::string text;
    for (const Case& c : cases) {
        Bytes b = SmallObject(c.machine).Build();
        {
            ScopedOptions classic;
            EXPECT_EQ(DumpToString(b), "unrecognized file format\n") << c.machine;
        }
        ScopedOptions s(Modern(true, true, true, false));
        std::string dump = DumpToString(b);
        if (!c.published) {
            EXPECT_EQ(dump, "unrecognized file format\n") << c.machine;
            continue;
        }
        text += dump;
    }
    ExpectGolden(text, "coff/modern/object_machines.txt");
}

// A bigobj object: the anonymous header, 32-bit section numbers and 20-byte records, with
// every switch; FILE names fill 20-byte records, section aux records carry the high part of
// their Number.
TEST(ModernObjects, BigObjObjectWithEverySwitch) {
    ObjectBuilder o(0x8664);
    o.bigObj = true;
    o.timeDateStamp = 0x5F000000;
    auto& text = o.AddSection(".text", 0x60500020);
    text.content.Append({0xE8, 0, 0, 0, 0, 0xC3});
    text.relocations = {{1, 6, 0x0004}};
    text.lineNumbers = {{4, 0}, {1, 7}};
    o.AddSection(".text$mn_comdat_function", 0x60501020).content.Append({0xC3});
    std::vector<AuxRecord> file = FileAux("bigobj_source.cpp");
    o.AddSymbol(".file", 0, -2, 0, 103, file);
    o.AddSymbol(".text", 0, 1, 0, 3, {SectionAux(6, 1, 2)});
    AuxRecord comdat = SectionAux(1, 0, 0, 0x0001);
    comdat[14] = 5;     // ASSOCIATIVE
    comdat[16] = 0x02;  // the high part of Number: section 0x20001
    o.AddSymbol("bigobj_entry", 0, 1, 0x20, 2, {FunctionAux(0, 6, 0, 0)});
    o.AddSymbol("far_away_symbol", 0x10, 0x12345, 0, 2);
    o.AddSymbol("callee", 0, 0, 0x20, 2);
    o.AddSymbol(".text$mn_comdat_function", 0, 2, 0, 3, {comdat});
    Bytes b = o.Build();
    {
        ScopedOptions classic(OptionsRecord{});
        EXPECT_EQ(DumpToString(b), "unrecognized file format\n");
    }
    ScopedOptions s(Modern(true, true, true, true));
    ExpectGolden(DumpToString(b), "coff/modern/bigobj_all.txt");
}

// Files that begin with the anonymous header: short import members of each import type and
// name type, damaged ones, an anonymous object of another class, and a bigobj header cut
// short.
TEST(ModernObjects, AnonymousHeaderFiles) {
    ShortImportMember code;
    code.symbol = "_Z9open_filePKc";
    code.dll = "files.dll";
    code.ordinalOrHint = 0x12;
    code.timeDateStamp = 0x5F000000;
    ShortImportMember data = code;
    data.type = 1;
    data.nameType = 2;
    data.symbol = "_errno_value";
    ShortImportMember constant = code;
    constant.type = 2;
    constant.nameType = 3;
    constant.machine = 0x014C;
    constant.symbol = "_version@0";
    ShortImportMember ordinal = code;
    ordinal.nameType = 0;
    ordinal.ordinalOrHint = 7;
    ordinal.symbol = "by_ordinal";
    ShortImportMember exportAs = code;
    exportAs.machine = 0xA641;
    exportAs.nameType = 4;
    exportAs.type = 3;
    exportAs.symbol = "#alias";
    exportAs.exportName = "real_name";
    ShortImportMember unnamed = code;
    unnamed.nameType = 6;
    unnamed.symbol = "odd\x1b[2Jname";

    Bytes truncated = code.Build();
    truncated.Truncate(truncated.size() - 4);  // the DLL name runs into the end
    Bytes noDll = code.Build();
    noDll.Put32(12, static_cast<uint32_t>(code.symbol.size()));  // SizeOfData ends before NUL
    Bytes headerOnly = code.Build();
    headerOnly.Truncate(12);

    Bytes otherClass;
    otherClass.U16(0).U16(0xFFFF).U16(1).U16(0x8664).U32(0);
    for (int i = 0; i < 16; ++i) otherClass.U8(static_cast<uint8_t>(i * 17));
    otherClass.U32(0x40);
    ObjectBuilder big(0x8664);
    big.bigObj = true;
    Bytes shortBigObj = big.Build();
    shortBigObj.Truncate(50);

    const std::pair<const char*, Bytes> cases[] = {
        {"code", code.Build()},
        {"data", data.Build()},
        {"const", constant.Build()},
        {"ordinal", ordinal.Build()},
        {"export as", exportAs.Build()},
        {"name type 6", unnamed.Build()},
        {"truncated", truncated},
        {"size ends in the symbol name", noDll},
        {"header cut short", headerOnly},
        {"another class", otherClass},
        {"bigobj header cut short", shortBigObj},
    };
    std::string text;
    ScopedOptions s(Modern(true, true, true, true));
    for (const auto& [name, bytes] : cases) {
        text += std::string("== ") + name + "\n" + DumpToString(bytes);
    }
    ExpectGolden(text, "coff/modern/anonymous_headers.txt");
}

// COMDAT selections, weak externals of each search type in both forms, relocation symbol
// names (an index past the table and one naming an aux record among them), and long section
// names, one of them outside the string table.
TEST(ModernSymbols, AuxRecordsRelocationNamesAndLongSectionNames) {
    ObjectBuilder o(0x8664);
    auto& text = o.AddSection(".text$mn", 0x60500020);
    text.content.Append({0xE8, 0, 0, 0, 0, 0xE8, 0, 0, 0, 0, 0xC3});
    o.AddSection("/999", 0x40000040).content.Append({0});
    std::vector<uint32_t> comdats;
    for (uint8_t selection = 0; selection <= 8; ++selection) {
        o.AddSection(".rdata$comdat_number_" + std::to_string(selection), 0x40301040)
            .content.Append({selection});
        AuxRecord aux = SectionAux(1, 0, 0, selection == 5 ? 1 : 0);
        aux[8] = 0x78;  // CheckSum 0x12345678
        aux[9] = 0x56;
        aux[10] = 0x34;
        aux[11] = 0x12;
        aux[14] = selection;
        comdats.push_back(
            o.AddSymbol(".rdata", 0, static_cast<int16_t>(3 + selection), 0, 3, {aux}));
    }
    uint32_t target = o.AddSymbol("_Z6targetv", 0, 1, 0x20, 2);
    std::vector<uint32_t> weak;
    for (uint32_t search = 1; search <= 5; ++search) {
        Bytes b;
        b.U32(target).U32(search).Zeros(10);
        AuxRecord aux{};
        std::copy(b.vec().begin(), b.vec().end(), aux.begin());
        weak.push_back(
            o.AddSymbol("weak_" + std::to_string(search), 0, 0, 0x20, search % 2 ? 105 : 2, {aux}));
    }
    text.relocations = {{1, target, 0x0004},
                        {6, weak[0], 0x0004},
                        {0, comdats[2], 0x0003},
                        {0, comdats[2] + 1, 0x0003},  // the aux record, read as a symbol
                        {0, 0x7FFFFFFF, 0x0003}};
    Bytes b = o.Build();
    // The second section's "/999" lies far past the string table.
    ScopedOptions s(Modern(true, true, false, false));
    std::string modern = DumpToString(b);
    ExpectGolden(modern, "coff/modern/aux_relocation_names.txt");
    // The classic report of the same object is the one it always was.
    OptionsRecord classicSwitches = Modern(true, true, false, false);
    classicSwitches.modern = 0;
    ScopedOptions classic(classicSwitches);
    std::string dump = DumpToString(b);
    EXPECT_EQ(dump.find("Symbol: "), std::string::npos);
    EXPECT_EQ(dump.find("(.rdata$comdat_number_0)"), std::string::npos);
    EXPECT_EQ(dump.find("search:"), std::string::npos);
    EXPECT_EQ(dump.find("Selection:"), std::string::npos);
    EXPECT_NE(dump.find("     * <unhandled aux symbol>"), std::string::npos);
}

// Many sections naming one long string, and many relocations naming one symbol with a long
// name, stop at the names budget.
TEST(ModernSymbols, SharedLongNamesStopAtTheBudget) {
    const std::string name(30000, 'N');
    ObjectBuilder o(0x8664);
    auto& text = o.AddSection(name, 0x60500020);
    text.content.Append({0xC3});
    for (uint32_t i = 0; i < 2000; ++i) text.relocations.push_back({i, 0, 0x0004});
    o.AddSymbol(name, 0, 1, 0x20, 2);
    for (int i = 0; i < 200; ++i) {
        // Copies of the first section header, all naming the same long name.
        ObjectBuilder::Section& s = o.AddSection(".x", 0x40000040);
        s.noRawData = true;
    }
    Bytes many = o.Build();
    const uint32_t first = o.SectionHeaderOffset(0);
    for (size_t i = 1; i <= 200; ++i) {
        for (uint32_t k = 0; k < 40; ++k) {
            many.Put8(o.SectionHeaderOffset(i) + k, many[first + k]);
        }
    }
    ScopedOptions s(Modern(true, false, false, false));
    std::string dump = DumpToString(many);
    // Unbounded, the two listings would print 200 and 2000 copies of the name (66 MB).
    EXPECT_LT(dump.size(), ReportBound(many.size()));
    EXPECT_LT(dump.size(), 20 * many.size());
    EXPECT_NE(dump.find("  [truncated: past end of file]"), std::string::npos);
}

}  // namespace
}  // namespace tarsel::test
