// The debug information tells the report well-shaped data: the debug directory, the PDB
// identities, the miscellaneous record, the CodeView data and the COFF debug information
// header of a few fixtures run through the shape-checking renderer, which must find no
// fault and print exactly what the text renderer prints.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/image_view.h"
#include "common/pe_format.h"
#include "common/rva_lookup.h"
#include "debuginfo/debug_directory.h"
#include "debuginfo/debug_file.h"
#include "debuginfo/debug_test_util.h"
#include "support/debug_builder.h"
#include "support/golden.h"
#include "support/object_builder.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

using CV = CodeViewBuilder;

Bytes Rsds(const std::string& path) {
    Bytes b;
    b.Str("RSDS", false);
    for (uint8_t i = 1; i <= 16; ++i) b.U8(i);
    return b.U32(3).Str(path);
}

// A debug file with every kind of debug data the report reads: COFF symbols, the
// executable's name, two PDB identities and NB09 CodeView data of every subsection kind.
Bytes RichDebugFile() {
    DebugFileBuilder d;
    d.timeDateStamp = 0x5F5E1000;
    d.AddSection(".text", 0x1000, 0x200, 0x60000020);
    d.exportedNames.Str("_main").Zeros(2);

    ObjectBuilder symbols(0x14C);
    symbols.AddSymbol("_main", 0x1000, 1, 0x20, 2);
    d.AddEntry(1, CoffSymbolsData(symbols));
    Bytes misc;
    misc.U32(1).U32(0x18).U32(0).Str("app.exe").Zeros(4);
    d.AddEntry(4, misc);
    d.AddEntry(2, Rsds("C:\\build\\app.pdb"));
    Bytes nb10;
    nb10.Str("NB10", false).U32(0).U32(0x5F3A1B2C).U32(2).Str("old.pdb");
    d.AddEntry(2, nb10);

    CV cv;
    cv.Add(0x120, CV::Module(0, 1, {{1, 0, 0x1234}, {2, 0x10, 0x200}}, "CV", "app.obj"));
    Bytes publics;
    publics.Append(CV::DataSymbol(0x203, 1, 0x1000, 0, "_main"))
        .Append(CV::DataSymbol(0x202, 2, 0x20, 0x74, "?Open@File@@QAEHXZ"))
        .Append(CV::NewPublicSymbol(2, 0x10, 0x1003, "_data"))
        .Append(CV::Record(0x110, Bytes{0xAA, 0xBB}));
    cv.Add(0x12A, CV::GlobalPub(publics), 0);
    cv.Add(0x12D, CV::SegMap(1, {{0x10D, 0, 0, 1, 0xFFFF, 0xFFFF, 0, 0x1234}}), 0);
    cv.Add(0x140, Bytes{0, 0, 0, 0}, 0);
    d.AddEntry(2, cv.Build());
    return d.Build();
}

// Where the debug directory of a debug file or an image lies, and its size in bytes.
struct DirectoryPlace {
    uint64_t offset = 0;
    uint32_t size = 0;
};

DirectoryPlace DirectoryOf(ByteView file) {
    if (const auto* h = file.At<IMAGE_SEPARATE_DEBUG_HEADER>(0);
        h && h->Signature == IMAGE_SEPARATE_DEBUG_SIGNATURE) {
        return {sizeof *h + sizeof(IMAGE_SECTION_HEADER) * uint64_t{h->NumberOfSections} +
                    h->ExportedNamesSize,
                h->DebugDirectorySize};
    }
    const auto* dos = file.At<IMAGE_DOS_HEADER>(0);
    if (!dos) return {};
    uint64_t nt = dos->e_lfanew;
    uint32_t directories = file.U16OrZero(nt + 24) == 0x20B ? 136 : 120;
    ImageView image(file, nt, directories, 0);
    DataDirectoryEntry debug = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_DEBUG);
    auto offset = RvaToPointer(debug.VirtualAddress, image);
    return offset ? DirectoryPlace{*offset, debug.Size} : DirectoryPlace{};
}

enum class Walk { DebugFile, Directory };

// The debug information blocks: a whole debug file, or a debug directory and the data of
// its MISC, CODEVIEW and COFF entries as an image's report shows them.
void WalkDebugInfo(Report& out, ByteView file, Walk walk) {
    if (walk == Walk::DebugFile) {
        PrintDebugFile(out, file);
        return;
    }
    DirectoryPlace place = DirectoryOf(file);
    ASSERT_NE(place.size, 0u);
    DebugDataFound debug = PrintDebugDirectory(out, file, place.offset, place.size);
    if (debug.misc) PrintMiscDebugInfo(out, file, debug.misc.offset);
    if (debug.codeView) PrintCodeViewSignature(out, file, debug.codeView.offset);
    if (debug.coffSymbolsHeader) {
        PrintCoffDebugInfoHeader(out, file, debug.coffSymbolsHeader.offset);
    }
}

// A debug file whose directory holds two REPRO entries (a 32-byte hash each) around an
// EX_DLLCHARACTERISTICS entry (CET_COMPAT), the last hash cut by the end of the file.
Bytes EntryDataDebugFile() {
    DebugFileBuilder d;
    Bytes repro;
    repro.U32(32);
    for (uint8_t i = 0; i < 32; ++i) repro.U8(i);
    d.AddEntry(16, repro);
    d.AddEntry(20, Bytes{}.U32(1));
    d.AddEntry(16, repro);
    Bytes file = d.Build();
    file.Truncate(file.size() - 8);
    return file;
}

TEST(DebugInfoReportShape, BlocksOfFixtures) {
    Bytes rich = RichDebugFile();
    // Cut inside the CodeView directory, which ends the data: its entries run past the end
    // of the file.
    Bytes cut = rich;
    cut.Truncate(rich.size() - 40);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Walk walk;
        int modern;
        std::vector<std::string> paths;  // among the key paths reported
    };
    const Case cases[] = {
        {"debug file", rich.vec(), Walk::DebugFile, 0,
         {"separate_debug_header.time_date_stamp", "debug_directory[4].pointer_to_raw_data",
          "coff_debug_header.lva_to_first_symbol", "codeview.dir_entries[2].sub_section",
          "codeview.subsections[0].seg_info[1].cb_seg",
          "codeview.subsections[1].symbols[1].demangled",
          "codeview.subsections[2].seg_desc[0].i_class_name"}},
        {"debug file --modern", rich.vec(), Walk::DebugFile, 1,
         {"pdb[0].guid", "pdb[1].signature", "codeview.subsections[1].symbols[2].typind"}},
        {"directory of a debug file --modern", rich.vec(), Walk::Directory, 1,
         {"misc_debug_info.data", "codeview.cv_signature", "codeview.subsections[3].sub_section",
          "coff_debug_header.rva_to_last_byte_of_data", "pdb[1].age"}},
        {"cut debug file", cut.vec(), Walk::DebugFile, 1,
         {"debug_directory[0].type", "codeview.offset"}},
        {"tiny.exe --modern", ReadSourceBytes("tests/data/debug/tiny.exe"), Walk::Directory, 1,
         {"debug_directory[0].time_date_stamp", "pdb[0].path", "pdb[0].symbol_server_key",
          "codeview.cv_signature"}},
        {"REPRO and EX_DLLCHARACTERISTICS entries --modern", EntryDataDebugFile().vec(),
         Walk::DebugFile, 1,
         {"debug_directory[0].hash_length", "debug_directory[0].hash",
          "debug_directory[1].ex_dll_characteristics", "debug_directory[2].hash_length"}},
        {"mingw-x64-buildid.exe", ReadSourceBytes("tests/data/hardened/mingw-x64-buildid.exe"),
         Walk::Directory, 0, {"debug_directory[0].major_version", "codeview.cv_signature"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedOptions options;
        Options.modern = c.modern;
        ByteView file(c.bytes.data(), c.bytes.size());

        TextReport text;
        std::string printed = Capture([&] { WalkDebugInfo(text, file, c.walk); });
        EXPECT_EQ(text.Depth(), 0);

        ShapeReport shape;
        std::string shaped = Capture([&] {
            shape.BeginFile();
            WalkDebugInfo(shape, file, c.walk);
            shape.EndFile();
        });

        EXPECT_EQ(shape.Faults(), std::vector<std::string>{});
        EXPECT_EQ(shaped, printed);
        EXPECT_NE(printed.find("Debug Formats in File\n"), std::string::npos);
        const auto& reported = shape.FieldPaths();
        for (const auto& path : c.paths) {
            EXPECT_NE(std::find(reported.begin(), reported.end(), path), reported.end()) << path;
        }
    }
}

}  // namespace
}  // namespace tarsel::test
