// The runtime function table (-P).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "coff/symbol_table.h"
#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kPdataRva = 0x3000;

// Entries: (BeginAddress, EndAddress, UnwindInfoAddress).
Bytes RuntimeFunctions(std::initializer_list<std::array<uint32_t, 3>> entries) {
    Bytes b;
    for (const auto& e : entries) b.U32(e[0]).U32(e[1]).U32(e[2]);
    return b;
}

const Bytes kThreeFunctions = RuntimeFunctions(
    {{0x1000, 0x1024, 0x4000}, {0x1030, 0x10A7, 0x4008}, {0x10B0, 0x10B5, 0x4010}});

ImageBuilder ImageWithPdata(bool pe32plus, const Bytes& pdata, uint32_t size) {
    ImageBuilder b(pe32plus);
    b.AddSection(".pdata", kPdataRva, 0x40000040).content = pdata;
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_EXCEPTION, kPdataRva, size);
    return b;
}

template <class W>
std::string Pdata(const Bytes& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintRuntimeFunctions(report, image);
    });
}

TEST(RuntimeFunctions, CountIsSizeOverTwelve) {
    std::string two = Pdata<Pe64>(ImageWithPdata(true, kThreeFunctions, 0x18).Build());
    ExpectGolden(two, "image/pdata_two_entries.txt");
    // The 7 bytes beyond two entries are ignored.
    EXPECT_EQ(Pdata<Pe64>(ImageWithPdata(true, kThreeFunctions, 0x1F).Build()), two);
    // Less than one entry: no block at all.
    EXPECT_EQ(Pdata<Pe64>(ImageWithPdata(true, kThreeFunctions, 0x0B).Build()), "");
    // PE32 images use the same 12-byte entries.
    EXPECT_EQ(Pdata<Pe32>(ImageWithPdata(false, kThreeFunctions, 0x18).Build()), two);
}

TEST(RuntimeFunctions, TableRunningIntoEndOfFileListsWhatFits) {
    Bytes file = ImageWithPdata(true, kThreeFunctions, 0x30).Build();
    // Two whole entries and half of the third remain.
    file.Truncate(ImageBuilder(true).SectionFileOffset(0) + 30);
    EXPECT_EQ(Pdata<Pe64>(file),
              "Runtime Function Table (Exception handling)\n"
              "  Begin     End       Unwind  \n"
              "  --------  --------  --------\n"
              "  00001000  00001024  00004000\n"
              "  00001030  000010A7  00004008\n"
              "  [truncated: past end of file]\n");
}

TEST(RuntimeFunctions, AbsentOrUnlocatableTablePrintsNothing) {
    ImageBuilder none = ImageWithPdata(true, kThreeFunctions, 0x24);
    none.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_EXCEPTION, 0, 0x24);
    EXPECT_EQ(Pdata<Pe64>(none.Build()), "");
    ImageBuilder outside = ImageWithPdata(true, kThreeFunctions, 0x24);
    outside.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_EXCEPTION, 0x9000, 0x24);
    EXPECT_EQ(Pdata<Pe64>(outside.Build()), "");
}

// A COFF symbol record: a short name (up to 8 characters) or, with `longName`, the offset
// of a name in the string table.
Bytes& Symbol(Bytes& b, std::string_view name, uint32_t value, uint16_t type, uint8_t storageClass,
              uint32_t longName = 0) {
    if (longName) {
        b.U32(0).U32(longName);
    } else {
        b.Field(name, 8, '\0');
    }
    return b.U32(value).U16(1).U16(type).U8(storageClass).U8(0);
}

constexpr uint8_t kExternal = 2, kStatic = 3;

// With a symbol table, a function is named by the first EXTERNAL symbol (or STATIC symbol
// with a non-zero Type) whose Value equals its BeginAddress, with the raw name.
TEST(RuntimeFunctions, NamesFromTheSymbolTable) {
    Bytes pdata = RuntimeFunctions({{0x1000, 0x1010, 0x4000},
                                    {0x1010, 0x1020, 0x4008},
                                    {0x1020, 0x1030, 0x4010},
                                    {0x1030, 0x1040, 0x4018},
                                    {0x1040, 0x1050, 0x4020},
                                    {0x1050, 0x1060, 0x4028}});
    ImageBuilder b = ImageWithPdata(true, pdata, 6 * 12);
    Bytes& symbols = b.overlay;
    Symbol(symbols, ".text", 0x1000, 0, kStatic);       // Type 0: never a function name
    Symbol(symbols, "first", 0x1000, 0x20, kExternal);  // earlier of two of one value
    Symbol(symbols, "second", 0x1000, 0x20, kExternal);
    Symbol(symbols, "exactly8", 0x1010, 0x20, kExternal);  // 8 characters, no NUL
    Symbol(symbols, "", 0x1020, 0x20, kExternal, 4);       // long name
    Symbol(symbols, "label", 0x1030, 0, kStatic);
    Symbol(symbols, "local", 0x1030, 0x20, kStatic);       // STATIC with a Type: a name
    Symbol(symbols, "bad\x1B", 0x1040, 0x20, kExternal);   // shown terminal-safe
    Symbol(symbols, "_cdecl@", 0x1050, 0x20, 6);           // LABEL class: never
    symbols.U32(4 + 26).Str("?mangled_name_long@@YAXXZ");  // the string table
    b.pointerToSymbolTable = b.OverlayOffset();
    b.numberOfSymbols = 9;
    Bytes file = b.Build();

    std::string text = CaptureBlock<Pe64>(file, [&](const PeImage<Pe64>& image) {
        SymbolTableView table(image.File(), b.OverlayOffset(), 9);
        TextReport report;
        PrintRuntimeFunctions(report, image, &table);
    });
    ExpectGolden(text, "image/pdata_symbol_names.txt");
}

// Entries that all begin at the value of one symbol with a long name would make the listing
// quadratic in the file size; the names shown stop at eight times the file size plus 64 KiB.
TEST(RuntimeFunctions, EntriesSharingOneLongNameStopAtTheBudget) {
    constexpr uint32_t kEntries = 2000;
    const std::string name(10000, 'F');
    Bytes pdata;
    for (uint32_t i = 0; i < kEntries; ++i) pdata.U32(0x1000).U32(0x1010).U32(0x4000);
    ImageBuilder b = ImageWithPdata(true, pdata, kEntries * 12);
    Symbol(b.overlay, "", 0x1000, 0x20, kExternal, 4);
    b.overlay.U32(static_cast<uint32_t>(4 + name.size() + 1)).Str(name);
    b.pointerToSymbolTable = b.OverlayOffset();
    b.numberOfSymbols = 1;
    Bytes file = b.Build();

    std::string text = CaptureBlock<Pe64>(file, [&](const PeImage<Pe64>& image) {
        SymbolTableView table(image.File(), b.OverlayOffset(), 1);
        TextReport report;
        PrintRuntimeFunctions(report, image, &table);
    });
    const size_t budget = 8 * file.size() + 65536;
    size_t named = 0;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        ++named;
        at += name.size() - 1;
    }
    EXPECT_EQ(named, budget / name.size());
    const std::string end = "  00004000\n  [truncated: past end of file]\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

// ---- ARM-family images: 8-byte entries ---------------------------------------------------

constexpr uint32_t kXdataRva = 0x4000;

// An image of `machine` whose .pdata holds 8-byte entries (BeginAddress, unwind word):
// packed unwind data, .xdata records, and .xdata that cannot be read. A function at 0x1000
// is named by the symbol table.
Bytes ArmImage(uint16_t machine, bool pe32plus, uint32_t pdataSize) {
    Bytes pdata;
    pdata.U32(0x1000).U32(0x10 << 2 | 1);                    // packed, flag 1: length 0x10
    pdata.U32(0x1041).U32(0xFFFFE000u | 0x7FF << 2 | 2);     // packed, flag 2: length 0x7FF
    pdata.U32(0x2000).U32(kXdataRva);                        // .xdata record: length 0x123
    pdata.U32(0x3000).U32(kXdataRva + 4);                    // .xdata record: length 0x3FFFF
    pdata.U32(0x3100).U32(0x9000);                           // .xdata in no section
    pdata.U32(0x3200).U32(kXdataRva + 0x8000);               // .xdata past the end of the file
    ImageBuilder b(pe32plus);
    b.machine = machine;
    b.AddSection(".pdata", kPdataRva, 0x40000040).content = pdata;
    ImageBuilder::Section& xdata = b.AddSection(".xdata", kXdataRva, 0x40000040);
    xdata.content.U32(0xFFFC0000u | 0x123).U32(0x3FFFF);
    xdata.virtualSize = 0x10000;  // the last RVA lies in the section, not in the file
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_EXCEPTION, kPdataRva, pdataSize);
    Symbol(b.overlay, "arm_fn", 0x1000, 0x20, kExternal);
    b.overlay.U32(4);
    b.pointerToSymbolTable = b.OverlayOffset();
    b.numberOfSymbols = 1;
    return b.Build();
}

template <class W>
std::string ArmPdata(const Bytes& file) {
    return CaptureBlock<W>(file, [&](const PeImage<W>& image) {
        SymbolTableView table(image.File(), image.FileHeader().PointerToSymbolTable, 1);
        TextReport report;
        PrintRuntimeFunctions(report, image, &table);
    });
}

// Count = Size / 8; End = Begin + the length from the unwind data, in 4-byte units for the
// ARM64 machines and 2-byte units for the ARM ones; an unreadable .xdata record leaves End
// as "?".
TEST(RuntimeFunctions, ArmFamilyEntriesTakeTheLengthFromTheUnwindData) {
    struct Case {
        uint16_t machine;
        bool pe32plus;
        const char* golden;
    };
    const char* const arm64 = "image/pdata_arm64.txt";
    const char* const armv7 = "image/pdata_armv7.txt";
    for (const Case& c : {Case{0xAA64, true, arm64}, Case{0xA641, true, arm64},
                          Case{0xA64E, true, arm64}, Case{0x01C4, false, armv7},
                          Case{0x01C2, false, armv7}, Case{0x01C0, false, armv7}}) {
        SCOPED_TRACE(c.machine);
        // The remainder of 7 bytes is ignored.
        Bytes file = ArmImage(c.machine, c.pe32plus, 6 * 8 + 7);
        ExpectGolden(c.pe32plus ? ArmPdata<Pe64>(file) : ArmPdata<Pe32>(file), c.golden);
    }
    // Less than one entry: no block.
    EXPECT_EQ(ArmPdata<Pe64>(ArmImage(0xAA64, true, 7)), "");
    // Other machines keep the 12-byte entries: the same bytes read as x64 give 4 rows.
    std::string x64 = ArmPdata<Pe64>(ArmImage(0x8664, true, 6 * 8));
    EXPECT_NE(x64.find("  00001000  00000041  00001041  arm_fn\n"), std::string::npos) << x64;
    EXPECT_EQ(std::count(x64.begin(), x64.end(), '\n'), 3 + 4);
}

// A table of 8-byte entries that runs into the end of the file.
TEST(RuntimeFunctions, ArmTableRunningIntoEndOfFileListsWhatFits) {
    Bytes file = ArmImage(0xAA64, true, 6 * 8);
    file.Truncate(ImageBuilder(true).SectionFileOffset(0) + 12);
    EXPECT_EQ(CaptureBlock<Pe64>(file,
                                 [](const auto& image) {
                                     TextReport report;
                                     PrintRuntimeFunctions(report, image);
                                 }),
              "Runtime Function Table (Exception handling)\n"
              "  Begin     End       Unwind  \n"
              "  --------  --------  --------\n"
              "  00001000  00001040  00000041\n"
              "  [truncated: past end of file]\n");
}

}  // namespace
}  // namespace tarsel::test
