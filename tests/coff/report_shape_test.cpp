// The COFF reports told through the shape-checking renderer: objects, bigobj and import
// members, ROM images and archives, whole and damaged, with every listing switch, classic
// and --modern. Each walk must close what it opens and key every field once in its scope,
// print exactly the text of the text renderer, and report the facts its lines show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "report/output_buffer.h"
#include "coff/archive.h"
#include "coff/object_file.h"
#include "common/listing_budget.h"
#include "common/output.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/object_builder.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

enum class Walk { Object, Anonymous, Rom, Archive };

void Run(Report& out, Walk walk, ByteView file) {
    out.BeginFile();
    switch (walk) {
        case Walk::Object:
            PrintObjectFile(out, file);
            break;
        case Walk::Anonymous: {
            ListingBudget budget(file);
            PrintAnonymousObject(out, file, budget);
            break;
        }
        case Walk::Rom:
            PrintRomImage(out, file);
            break;
        case Walk::Archive:
            PrintArchive(out, file);
            break;
    }
    out.EndFile();
}

template <class R>
std::string Text(R& report, Walk walk, const std::vector<uint8_t>& bytes) {
    StringSink sink;
    SetOutputSink(&sink);
    Run(report, walk, ByteView(bytes.data(), bytes.size()));
    FlushOutput();
    SetOutputSink(nullptr);
    return sink.text;
}

// An i386 object with relocations, line numbers, symbols of each aux kind and a COMDAT.
Bytes BuiltObject() {
    ObjectBuilder o(0x14C);
    auto& text = o.AddSection(".text", 0x60501020);
    text.content.Append({0x55, 0x8B, 0xEC, 0xE8, 0, 0, 0, 0, 0x5D, 0xC3});
    text.relocations = {{4, 2, 0x14}, {5, 7, 0x06}, {6, 99, 0x77}};
    text.lineNumbers = {{4, 0}, {0x3, 12}, {0x1A, 123}, {99, 0}};
    o.AddSection(".data", 0xC0300040).content.Append({1, 2, 3, 4});
    o.AddSymbol(".file", 0, -2, 0, 103, FileAux("a_rather_long_source_file_name.cpp"));
    o.AddSymbol(".text", 0, 1, 0, 3, {SectionAux(10, 3, 4, 0)});
    o.AddSymbol("_Z4areaii", 0, 1, 0x20, 2, {FunctionAux(0, 10, 0, 0)});
    o.AddSymbol("_weak", 0, 0, 0, 105, {FunctionAux(3, 0, 0, 0)});
    o.AddSymbol("_odd", 0, -3, 0, 19);
    return o.Build();
}

std::vector<uint8_t> RomImage() {
    Bytes b;
    b.U16(0x184).U16(1).U32(0).U32(0).U32(0).U16(56).U16(0x0102);
    b.U16(0x107).U8(2).U8(5);
    for (uint32_t v = 1; v <= 13; ++v) b.U32(v * 0x111);
    b.Field(".text", 8, '\0').U32(0x40).U32(0x1000).U32(0x10).U32(0x70).U32(0).U32(0);
    b.U16(0).U16(0).U32(0x60000020);
    return b.vec();
}

// Linker members cut short, a longnames member, a short import member, an object member
// named by a long name and one that runs past the end of the file.
std::vector<uint8_t> DamagedArchive() {
    ArchiveBuilder a;
    Bytes first;
    first.BE32(2).BE32(0x44).BE32(0x44).Str("_Z1fv").Str("_cut", false);
    a.AddMember("/", first);
    Bytes second;
    second.U32(1).U32(0x44).U32(3).U16(0).U16(9).U16(1).Str("?f@@YAXXZ").Str("b");
    a.AddMember("/", second);
    Bytes longnames;
    longnames.Str("a_long_member_name.obj").Str("unterminated\x07.obj", false);
    a.AddMember("//", longnames);
    ShortImportMember import;
    import.symbol = "_Z4areaii";
    import.dll = "geometry.dll";
    import.nameType = 4;
    import.exportName = "area";
    a.AddMember("geometry.dll/", import.Build());
    a.AddMember("/0", BuiltObject());
    a.AddMember("/23", BuiltObject(), "0", "9999");
    return a.Build().vec();
}

struct Case {
    const char* name;
    Walk walk;
    std::function<std::vector<uint8_t>()> bytes;
    // A field each walk (classic and --modern) must report, by its key path.
    const char* path;
};

std::vector<uint8_t> Source(const char* path) { return ReadSourceBytes(path); }

TEST(CoffReportShape, WalksAreWellShapedAndPrintTheTextReport) {
    const Case cases[] = {
        {"built object", Walk::Object, [] { return BuiltObject().vec(); }, "relocations[0].entries[2].type"},
        {"mingw object", Walk::Object, [] { return Source("tests/data/coff/i686_sample.o"); },
         "symbols[3].aux[0].kind"},
        {"clang relocations", Walk::Object,
         [] { return Source("tests/data/relocs/clang-x64-relocs.obj"); },
         "relocations[0].entries[0].symbol_table_index"},
        {"bigobj", Walk::Anonymous,
         [] { return Source("tests/data/coff/mingw-x64-bigobj.o"); },
         "anonymous_object_header.class_id"},
        {"rom image", Walk::Rom, RomImage, "rom_optional_header.cpr_mask_3"},
        {"gnu archive", Walk::Archive, [] { return Source("tests/data/coff/libgeometry.a"); },
         "members[0].first_linker_member.symbols[0].member_offset"},
        {"import library", Walk::Archive, [] { return Source("tests/data/coff/sampledll.lib"); },
         "members[1].longnames.names[0].name"},
        {"damaged archive", Walk::Archive, DamagedArchive, "members[0].first_linker_member.symbols[0].demangled"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = c.bytes();
        ASSERT_FALSE(bytes.empty()) << c.name;
        for (int modern = 0; modern <= 1; ++modern) {
            ScopedOptions s;
            Options.listBaseRelocations = Options.listSymbolTable = Options.listLineNumbers =
                Options.listHexDumps = 1;
            Options.modern = modern;
            ShapeReport shape;
            const std::string shaped = Text(shape, c.walk, bytes);
            TextReport text;
            EXPECT_EQ(shaped, Text(text, c.walk, bytes)) << c.name << " modern " << modern;
            EXPECT_EQ(shape.Faults(), std::vector<std::string>{}) << c.name << " modern " << modern;
            const auto& paths = shape.FieldPaths();
            EXPECT_NE(std::find(paths.begin(), paths.end(), c.path), paths.end())
                << c.name << " modern " << modern << ": no " << c.path;
        }
    }
}

}  // namespace
}  // namespace tarsel::test
