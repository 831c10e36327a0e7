// The report of a separate debug file: header, section table, debug directory, COFF
// symbols and CodeView information.
#include "debuginfo/debug_file.h"

#include "coff/symbol_table.h"
#include "common/file_header.h"
#include "common/output.h"
#include "common/pe_format.h"
#include "common/section_table.h"
#include "common/time_text.h"
#include "debuginfo/codeview.h"
#include "debuginfo/debug_directory.h"

namespace tarsel {
namespace {

// The 16-bit fields are widened with unsigned{} and the 32-bit ones read through value(), so that
// each argument is a plain integer matching its %X.
void PrintSeparateDebugHeader(Report& out, const IMAGE_SEPARATE_DEBUG_HEADER& h) {
    auto block = out.Block("separate_debug_header");
    out.LabelField("flags", Value::Uint(h.Flags), "Flags:", "%04X\n", unsigned{h.Flags});
    uint16_t machine = h.Machine;
    const char* machineName = ShownMachineName(machine);
    out.LabelField("machine", Value::Enum(machine, machineName), "Machine:", "%04X %s\n",
                   unsigned{machine}, machineName);
    out.LabelField("characteristics", Value::Uint(h.Characteristics), "Characteristics:",
                   "%04X\n", unsigned{h.Characteristics});
    uint32_t stamp = h.TimeDateStamp;
    out.LabelField("time_date_stamp", Value::Stamp(stamp), "TimeDateStamp:", "%08X -> %s", stamp,
                   stamp == 0 || stamp == 0xFFFFFFFFu ? "<none>\n" : TimeText(stamp));
    out.LabelField("check_sum", Value::Uint(h.CheckSum), "CheckSum:", "%08X\n",
                   h.CheckSum.value());
    out.LabelField("image_base", Value::Uint(h.ImageBase), "ImageBase:", "%08X\n",
                   h.ImageBase.value());
    out.LabelField("size_of_image", Value::Uint(h.SizeOfImage), "Size of Image:", "%08X\n",
                   h.SizeOfImage.value());
    // A 32-bit count: four digits are only the minimum width, so 3 shows as 0003 and 0x12345 as
    // 12345.
    out.LabelField("number_of_sections", Value::Uint(h.NumberOfSections), "Number of Sections:",
                   "%04X\n", h.NumberOfSections.value());
    out.LabelField("exported_names_size", Value::Uint(h.ExportedNamesSize),
                   "ExportedNamesSize:", "%04X\n", h.ExportedNamesSize.value());
    out.LabelField("debug_directory_size", Value::Uint(h.DebugDirectorySize),
                   "DebugDirectorySize:", "%08X\n", h.DebugDirectorySize.value());
    out.LabelField("section_alignment", Value::Uint(h.SectionAlignment), "SectionAlignment:",
                   "%08X\n", h.SectionAlignment.value());
}

// The COFF debug information header and the symbols it describes, which a debug file
// lists whatever the switches say (and without line numbers).
void PrintCoffSymbols(Report& out, ByteView file, uint64_t offset) {
    PrintCoffDebugInfoHeader(out, file, offset);
    out.Raw("\n");
    const auto* h = file.At<IMAGE_COFF_SYMBOLS_HEADER>(offset);
    // The header dump above has already noted the truncation, so this return adds nothing.
    if (!h) return;
    // LvaToFirstSymbol counts from the start of this header, not of the file: a header at 0x400
    // with the value 0x20 puts the symbols at 0x420.
    SymbolTableView table(file, offset + h->LvaToFirstSymbol, h->NumberOfSymbols);
    PrintSymbolTable(out, table);
}

}  // namespace

// Reads the header at offset 0 without testing its signature. A file too short for it yields just
// the truncation note.
void PrintDebugFile(Report& out, ByteView file) {
    const auto* h = file.At<IMAGE_SEPARATE_DEBUG_HEADER>(0);
    if (!h) {
        out.Truncated();
        return;
    }
    PrintSeparateDebugHeader(out, *h);
    out.Raw("\n");

    // Section headers, then the exported names (not shown), then the debug directory.
    uint64_t sections = sizeof(IMAGE_SEPARATE_DEBUG_HEADER);
    PrintSectionTable(out, file, sections, h->NumberOfSections, true);
    // Computed from the header's fields alone, so a cut section table does not move it. With 3
    // sections and 16 bytes of names it is 48 + 3 * 40 + 16 = 184. The 64-bit operand keeps a huge
    // section count from wrapping the product.
    uint64_t directory = sections + sizeof(IMAGE_SECTION_HEADER) * uint64_t{h->NumberOfSections} +
                         h->ExportedNamesSize;
    // The size is in bytes and a partial last entry is dropped: 60 bytes make two entries of 28.
    DebugDataFound debug = PrintDebugDirectory(out, file, directory, h->DebugDirectorySize);
    out.Raw("\n");

    // Tests whether the pointer was set, not its offset, since 0 is a possible offset.
    if (debug.coffSymbolsHeader) PrintCoffSymbols(out, file, debug.coffSymbolsHeader.offset);
    // Whatever the signature: NBxx data and anything else alike.
    if (debug.codeView) {
        // The block is opened here because PrintCodeViewSignature, which otherwise wraps the dump
        // in it, is bypassed.
        auto block = out.Block("codeview");
        PrintCodeView(out, file, debug.codeView.offset);
    }
}

}  // namespace tarsel
