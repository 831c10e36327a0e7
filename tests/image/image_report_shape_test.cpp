// The whole image report told to the shape-checking renderer: every scope it opens is
// closed, no key repeats or stands outside a block or an item, the blocks of the image's
// tables carry their keys, and the text is the text renderer's to the byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/pe_format.h"
#include "driver/command_line.h"
#include "driver/per_file_state.h"
#include "image/print_image.h"
#include "report/text_output.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/name_table_builders.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

// A PE32 image with what the fixture files lack: bound imports (a bound module in the
// import table and the bound import directory with a forwarder reference), a delay-load
// import, an export with two names and a forwarder, and a .NET runtime header.
Bytes NameTablesAndClrImage() {
    ImageBuilder b(false);
    auto& rdata = b.AddSection(".rdata", 0x2000, 0x40000040);
    AddImports(b, rdata,
               {{"KERNEL32.dll",
                 {ByName(1, "ExitProcess", 0x7C800000), ByOrdinal(17, 0x7C800010)},
                 0x3B7D8410}});
    AddDelayImports(b, rdata, {{"USER32.dll", {ByName(2, "MessageBoxA"), ByOrdinal(5)}}});
    ExportContents exports;
    exports.moduleName = "sample.dll";
    exports.timeDateStamp = 0x40000000;
    exports.entryPoints = {0x1000, 0, 0x1010};
    exports.names = {{"First", 0}, {"Alias", 0}, {"Forwarded", 2}};
    exports.forwarders = {{2, "OTHER.Function"}};
    AddExports(b, rdata, exports);

    auto& text = b.AddSection(".text", 0x4000, 0x60000020);
    text.content.U32(72).U16(2).U16(5);     // cb, runtime version 2.5
    text.content.U32(0x2050).U32(0x1A2C);   // MetaData
    text.content.U32(0x9).U32(0x06000001);  // Flags (ILONLY, STRONGNAMESIGNED), token
    text.content.Zeros(8 * 6);              // Resources .. ManagedNativeHeader
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR, 0x4000, 72);

    // Two descriptors (the second a forwarder reference of the first), the zero descriptor,
    // then the names, counted from the start of the directory.
    b.overlay.U32(0x3B7D8410).U16(24).U16(1);
    b.overlay.U32(0x3B7D8411).U16(37).U16(0);
    b.overlay.Zeros(8);
    b.overlay.Str("KERNEL32.dll").Str("NTDLL.DLL");
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT, b.OverlayOffset(),
                       static_cast<uint32_t>(b.overlay.size()));
    return b.Build();
}

struct ShapeCase {
    const char* name;
    std::function<Bytes()> file;
    const char* switches;  // the letters of the single-letter switches, 'M' for --modern
    // Key paths the report must give (the image's own tables; other blocks are not checked
    // here).
    std::vector<std::string> paths;
};

Bytes Fixture(const std::string& relativePath) {
    std::vector<uint8_t> bytes = ReadSourceBytes(relativePath);
    Bytes b;
    b.Append(bytes);
    return b;
}

// The first `size` bytes of a fixture: the listings run into the end of the file.
Bytes Cut(const std::string& relativePath, size_t size) {
    std::vector<uint8_t> bytes = ReadSourceBytes(relativePath);
    bytes.resize(std::min(bytes.size(), size));
    Bytes b;
    b.Append(bytes);
    return b;
}

OptionsRecord SwitchesOf(const char* letters) {
    OptionsRecord o;
    for (const char* c = letters; *c; ++c) {
        if (*c == 'M') {
            o.modern = 1;
        } else {
            ApplySwitch(o, *c);
        }
    }
    return o;
}

// The text `report` was told for the image, as one file's report.
std::string Tell(Report& report, const Bytes& file) {
    StringSink sink;
    SetOutputSink(&sink);
    ResetPerFileState();
    report.BeginFile();
    PrintImage(report, ByteView(file.vec().data(), file.size()));
    report.EndFile();
    FlushOutput();
    SetOutputSink(nullptr);
    return sink.text;
}

TEST(ImageReportShape, WellShapedAndTheSameText) {
    const ShapeCase cases[] = {
        {"msvc x64 names, -A --modern",
         [] { return Fixture("tests/data/names/msvc-x86_64-names.dll"); },
         "AM",
         {"dos_header.e_lfanew", "optional_header.address_of_entry_point",
          "optional_header.dll_characteristics", "data_directories[1].virtual_address",
          "imports[0].dll", "imports[0].functions[0].ordinal", "imports[0].functions[1].name",
          "delay_imports[0].attributes", "delay_imports[0].functions[0].hint",
          "exports.number_of_functions", "exports.functions[0].ordinal",
          "exports.functions[0].demangled", "exports.functions[5].forwarder",
          "runtime_functions[0].unwind_info_address", "runtime_functions[0].unwind.flags",
          "base_relocations[0].entries[0].type"}},
        {"msvc x86 names, -A",
         [] { return Fixture("tests/data/names/msvc-i686-names.dll"); },
         "A",
         {"delay_imports[0].functions[0].name", "base_relocations[0].size_of_block"}},
        {"signed PE32+, -A --modern",
         [] { return Fixture("tests/data/authenticode/signed-sha256-pe64.exe"); },
         "AM",
         {"certificates[0].length", "certificates[0].certificate_type"}},
        {"ARM64 unwind data, -A --modern",
         [] { return Fixture("tests/data/arm/clang-arm64-unwind.exe"); },
         "AM",
         {"runtime_functions[0].unwind_data", "runtime_functions[0].unwind.flag"}},
        {"bound imports and the .NET header, -A",
         NameTablesAndClrImage,
         "A",
         {"imports[0].time_date_stamp", "imports[0].functions[1].bound_address",
          "bound_imports[0].forwarder_refs[0].dll", "exports.functions[0].other_names[0].name",
          "exports.functions[1].forwarder", "clr.flags", "clr.meta_data.size"}},
        {"msvc x64 names cut short, -A --modern",
         [] { return Cut("tests/data/names/msvc-x86_64-names.dll", 0x2400); },
         "AM",
         {"optional_header.number_of_rva_and_sizes"}},
        {"not an image",
         [] { return Cut("tests/data/names/msvc-i686-names.dll", 0x90); },
         "",
         {"dos_header.e_magic"}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedOptions options(SwitchesOf(c.switches));
        Bytes file = c.file();
        TextReport text;
        std::string expected = Tell(text, file);
        ShapeReport shape;
        std::string told = Tell(shape, file);
        EXPECT_TRUE(shape.Faults().empty()) << ::testing::PrintToString(shape.Faults());
        EXPECT_EQ(told, expected);
        EXPECT_FALSE(expected.empty());
        const std::vector<std::string>& paths = shape.FieldPaths();
        for (const std::string& p : c.paths) {
            EXPECT_TRUE(std::find(paths.begin(), paths.end(), p) != paths.end()) << p;
        }
    }
}

}  // namespace
}  // namespace tarsel::test
