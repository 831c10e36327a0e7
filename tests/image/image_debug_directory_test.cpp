// An image's debug directory: where it is found, and the debug details that -S and -L add.
#include <gtest/gtest.h>

#include "debuginfo/debug_test_util.h"
#include "support/debug_builder.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/object_builder.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kTypeCoff = 1, kTypeCodeView = 2, kTypeMisc = 4;

// One IMAGE_DEBUG_DIRECTORY entry.
Bytes DebugEntry(uint32_t type, uint32_t size, uint32_t rva, uint32_t pointer) {
    Bytes b;
    b.U32(0).U32(0x5F5E1000).U16(0).U16(0).U32(type).U32(size).U32(rva).U32(pointer);
    return b;
}

// The report from its debug directory on: the earlier blocks belong to other tests.
std::string FromDebugDirectory(const std::string& report) {
    size_t at = report.find("Debug Formats in File");
    return at == std::string::npos ? "" : report.substr(at);
}

std::string Dump(const Bytes& image) {
    ExactBuffer buffer(image);
    return DumpToString(std::span<const uint8_t>(buffer.view().data(), buffer.view().size()));
}

int CountRows(const std::string& report) {
    int rows = 0;
    for (size_t at = 0; (at = report.find("  CODEVIEW  ", at)) != std::string::npos; ++at) ++rows;
    return rows;
}

// An image whose .rdata (RVA 0x2000) holds three CODEVIEW entries.
ImageBuilder ImageWithEntries(const std::string& sectionName) {
    ImageBuilder b(false);
    b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(0x10);
    auto& data = b.AddSection(sectionName, 0x2000, 0x40000040);
    for (int i = 0; i < 3; ++i) data.content.Append(DebugEntry(kTypeCodeView, 0x18, 0, 0x400));
    return b;
}

TEST(ImageDebugDirectory, DebugSectionAtTheDirectoryCountsEntries) {
    ImageBuilder b = ImageWithEntries(".debug");
    b.SetDataDirectory(6, 0x2000, 2);
    EXPECT_EQ(CountRows(Dump(b.Build())), 2);
    // The name matches when ".debug" ends in a zero byte, whatever the eighth byte holds.
    ImageBuilder odd = ImageWithEntries(std::string(".debug\0X", 8));
    odd.SetDataDirectory(6, 0x2000, 2);
    EXPECT_EQ(CountRows(Dump(odd.Build())), 2);
}

// A ".debug" section at the directory whose Size is a multiple of 28 holds a byte count,
// as producers other than old linkers write it: one CODEVIEW entry and its RSDS record
// right after it make one row. Any other Size still counts entries.
TEST(ImageDebugDirectory, DebugSectionSizeInBytesWhenAMultipleOfTheEntry) {
    auto image = [](uint32_t size) {
        ImageBuilder b(true);
        b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(0x10);
        auto& debug = b.AddSection(".debug", 0x2000, 0x42000040);
        const uint32_t record = b.SectionFileOffset(1) + 28;
        debug.content.Append(DebugEntry(kTypeCodeView, 0x24, 0x201C, record));
        debug.content.U32(0x53445352).Zeros(16).U32(1).Str("ipxe.efi");  // "RSDS"
        b.SetDataDirectory(6, 0x2000, size);
        return b.Build();
    };
    OptionsRecord o;
    o.listSymbolTable = 1;
    ScopedOptions options(o);
    ExpectGolden(FromDebugDirectory(Dump(image(28))), "debug/debug_section_size_bytes.txt");
    ExpectGolden(FromDebugDirectory(Dump(image(2))), "debug/debug_section_size_entries.txt");
    struct Case {
        uint32_t size;
        int codeViewRows;  // of the three CODEVIEW entries at the start of the section
    };
    // Size 29 counts 29 entries: the three, then rows of the zeros after them as far as the
    // file goes.
    for (const Case& c : {Case{56, 2}, Case{3 * 28, 3}, Case{1, 1}, Case{29, 3}}) {
        ImageBuilder b = ImageWithEntries(".debug");
        b.SetDataDirectory(6, 0x2000, c.size);
        EXPECT_EQ(CountRows(Dump(b.Build())), c.codeViewRows) << c.size;
    }
    ImageBuilder none = ImageWithEntries(".debug");
    none.SetDataDirectory(6, 0x2000, 0);
    EXPECT_EQ(FromDebugDirectory(Dump(none.Build())), "");
}

TEST(ImageDebugDirectory, ElsewhereSizeCountsBytes) {
    // No ".debug" section.
    ImageBuilder plain = ImageWithEntries(".rdata");
    plain.SetDataDirectory(6, 0x2000, 2 * 28);
    EXPECT_EQ(CountRows(Dump(plain.Build())), 2);
    // A ".debug" section that does not start at the directory.
    ImageBuilder later = ImageWithEntries(".debug");
    later.SetDataDirectory(6, 0x201C, 28 + 27);
    EXPECT_EQ(CountRows(Dump(later.Build())), 1);
    // A longer name is not ".debug".
    ImageBuilder longer = ImageWithEntries(".debugxx");
    longer.SetDataDirectory(6, 0x2000, 2);
    EXPECT_EQ(CountRows(Dump(longer.Build())), 0);
}

TEST(ImageDebugDirectory, NothingWithoutALocatableDirectory) {
    ImageBuilder none = ImageWithEntries(".rdata");
    EXPECT_EQ(FromDebugDirectory(Dump(none.Build())), "");
    ImageBuilder outside = ImageWithEntries(".rdata");
    outside.SetDataDirectory(6, 0x9000, 28);  // in no section
    EXPECT_EQ(FromDebugDirectory(Dump(outside.Build())), "");
}

TEST(ImageDebugDirectory, DebugSectionDataPastTheEndOfTheFile) {
    ImageBuilder b = ImageWithEntries(".debug");
    b.section(1).rawPointer = 0x100000;
    b.SetDataDirectory(6, 0x2000, 0xFFFFFFFF);
    Bytes image = b.Build();
    EXPECT_EQ(FromDebugDirectory(Dump(image)),
              "Debug Formats in File\n"
              "  Type            Size     Address  FilePtr  Charactr TimeDate Version\n"
              "  --------------- -------- -------- -------- -------- -------- --------\n"
              "  [truncated: past end of file]\n"
              "\n"
              "\n");
}

// An image with MISC, CODEVIEW (NB09) and COFF debug entries, a symbol table and line
// numbers. The debug data lies after the sections, outside the address space.
Bytes ImageWithCoffDebugInfo(bool withSymbolTablePointer) {
    ObjectBuilder symbols(0x14C);
    symbols.AddSymbol(".text", 0x1000, 1, 0, 3, {SectionAux(0x10, 0, 3)});
    symbols.AddSymbol("_main", 0x1000, 1, 0x20, 2, {FunctionAux(0, 0x10, 0, 0)});
    symbols.AddSymbol("_a_long_external_name", 0x2000, 2, 0, 2);
    Bytes lines;
    lines.U32(2).U16(0).U32(0x1003).U16(4).U32(0x1008).U16(5);
    Bytes coff = CoffSymbolsData(symbols, lines, 3);

    Bytes misc;
    misc.U32(1).U32(0x14).U8(0).Zeros(3).Str("hello.exe").Align(4);
    CodeViewBuilder cv;
    cv.Add(0x120, CodeViewBuilder::Module(0, 0, {{1, 0, 0x10}}, "CV", "hello.obj"));

    ImageBuilder b(false);
    b.AddSection(".text", 0x1000, 0x60000020).content.Append({0x55, 0x8B, 0xEC, 0xC3});
    auto& rdata = b.AddSection(".rdata", 0x2000, 0x40000040);
    rdata.content.Zeros(3 * 28);
    uint32_t data = b.OverlayOffset();  // the overlay: misc, CodeView, COFF
    uint32_t cvAt = data + static_cast<uint32_t>(misc.size());
    uint32_t coffAt = cvAt + static_cast<uint32_t>(cv.Build().size());
    Bytes entries;
    entries.Append(DebugEntry(kTypeMisc, static_cast<uint32_t>(misc.size()), 0, data));
    entries.Append(DebugEntry(kTypeCodeView, static_cast<uint32_t>(cv.Build().size()), 0, cvAt));
    entries.Append(DebugEntry(kTypeCoff, static_cast<uint32_t>(coff.size()), 0, coffAt));
    rdata.content.PutBytes(0, entries.span());
    b.SetDataDirectory(6, 0x2000, 3 * 28);
    b.overlay.Append(misc).Append(cv.Build()).Append(coff);
    if (withSymbolTablePointer) {
        b.pointerToSymbolTable = coffAt + 32;
        b.numberOfSymbols = symbols.RecordCount();
    }
    return b.Build();
}

TEST(ImageDebugDirectory, DebugDetailsWithSymbolsAndLineNumbers) {
    OptionsRecord o;
    o.listSymbolTable = 1;
    o.listLineNumbers = 1;
    ScopedOptions options(o);
    ExpectGolden(FromDebugDirectory(Dump(ImageWithCoffDebugInfo(true))),
                 "debug/image_coff_debug_info.txt");
}

TEST(ImageDebugDirectory, WithoutASymbolTablePointerTheCoffEntryIsIgnored) {
    OptionsRecord o;
    o.listSymbolTable = 1;
    o.listLineNumbers = 1;
    ScopedOptions options(o);
    ExpectGolden(FromDebugDirectory(Dump(ImageWithCoffDebugInfo(false))),
                 "debug/image_coff_debug_info_no_symbols.txt");
}

TEST(ImageDebugDirectory, TheNextFileSeesNoneOfTheDebugData) {
    Bytes first = ImageWithCoffDebugInfo(true);
    ImageBuilder plain(false);
    plain.AddSection(".text", 0x1000, 0x60000020).content.Zeros(0x10);
    Bytes second = plain.Build();
    TempFile a(first.span()), b(second.span());
    RunResult r = RunTarsel({"-S", "-L", a.path(), b.path()});
    ASSERT_EQ(r.status, 0);
    size_t separator = r.out.find(std::string(86, '=') + "\n");
    ASSERT_NE(separator, std::string::npos);
    std::string one = r.out.substr(0, separator), two = r.out.substr(separator);
    for (const char* text :
         {"Debug Formats in File", "Miscellaneous Debug Information", "CodeView Signature",
          "COFF Debug Info Header", "Line Numbers", "Symbol Table -"}) {
        EXPECT_NE(one.find(text), std::string::npos) << text;
        EXPECT_EQ(two.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tarsel::test
