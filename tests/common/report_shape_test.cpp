// The shared header blocks tell the report well-shaped data: the file header, section table
// and hex dumps of a few fixtures run through the shape-checking renderer, which must find
// no fault and print exactly what the text renderer prints.
#include <gtest/gtest.h>

#include <algorithm>

#include "report/output_buffer.h"
#include "common/file_header.h"
#include "common/hex_dump.h"
#include "common/output.h"
#include "common/section_table.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/object_builder.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

// An object whose section table runs past the end of the file, with one long section name
// that the string table holds.
Bytes CutObject() {
    ObjectBuilder o(0x8664);
    o.AddSection(".text$mn_long_name", 0x60500020).content.Append({0x55, 0xC3});
    o.AddSection(".bss", 0xC0000080).noRawData = true;
    o.AddSymbol("main", 0, 1, 0x20, 2);
    Bytes b = o.Build();
    b.Put16(2, 9);  // NumberOfSections: more headers than the file holds
    return b;
}

// The blocks of the file at its file header: the header, the section table (given the
// string table with --modern) and the hex dumps.
void WalkBlocks(Report& out, ByteView file) {
    bool image = file.U16OrZero(0) == IMAGE_DOS_SIGNATURE;
    uint64_t header = 0;
    if (image) {
        const auto* dos = file.At<IMAGE_DOS_HEADER>(0);
        ASSERT_NE(dos, nullptr);
        header = uint64_t{dos->e_lfanew} + 4;
    }
    const auto* fh = file.At<IMAGE_FILE_HEADER>(header);
    ASSERT_NE(fh, nullptr);
    if (image) {
        PrintFileHeader(out, *fh);
    } else {
        ASSERT_EQ(PrintLeadingFileHeader(out, file), fh);
    }
    uint64_t sections = header + sizeof(IMAGE_FILE_HEADER) + fh->SizeOfOptionalHeader;
    ByteView strings = file.From(uint64_t{fh->PointerToSymbolTable} + 18 * fh->NumberOfSymbols);
    PrintSectionTable(out, file, sections, fh->NumberOfSections, image,
                      Options.modern && !image ? &strings : nullptr);
    PrintSectionHexDumps(out, file, sections, fh->NumberOfSections);
}

TEST(CommonReportShape, HeaderBlocksOfFixtures) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int modern;
        std::vector<std::string> paths;  // among the key paths reported
    };
    const Case cases[] = {
        {"sample.exe", ReadSourceBytes("samples/sample.exe"), 0,
         {"file_header.machine", "file_header.characteristics", "sections[0].virtual_size",
          "sections[0].alignment", "hex_dumps[0].data"}},
        {"i686_sample.o", ReadSourceBytes("tests/data/coff/i686_sample.o"), 1,
         {"file_header.time_date_stamp", "sections[0].physical_address",
          "sections[0].number_of_relocations", "hex_dumps[0].name"}},
        {"tiny.exe --modern", ReadSourceBytes("tests/data/debug/tiny.exe"), 1,
         {"file_header.size_of_optional_header", "sections[1].pointer_to_raw_data"}},
        {"cut object --modern", CutObject().vec(), 1,
         {"sections[0].long_name", "sections[1].number", "hex_dumps[0].size_of_raw_data"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedOptions options;
        Options.modern = c.modern;
        Options.listHexDumps = 1;
        ByteView file(c.bytes.data(), c.bytes.size());

        StringSink textSink;
        SetOutputSink(&textSink);
        TextReport text;
        WalkBlocks(text, file);
        EXPECT_EQ(text.Depth(), 0);
        FlushOutput();

        StringSink shapeSink;
        SetOutputSink(&shapeSink);
        ShapeReport shape;
        shape.BeginFile();
        WalkBlocks(shape, file);
        shape.EndFile();
        FlushOutput();
        SetOutputSink(nullptr);

        EXPECT_EQ(shape.Faults(), std::vector<std::string>{});
        EXPECT_EQ(shapeSink.text, textSink.text);
        EXPECT_NE(textSink.text.find("Section Hex Dumps\n"), std::string::npos);
        const auto& reported = shape.FieldPaths();
        for (const auto& path : c.paths) {
            EXPECT_NE(std::find(reported.begin(), reported.end(), path), reported.end()) << path;
        }
    }
}

}  // namespace
}  // namespace tarsel::test
