// The report of a separate debug file: header, section table, debug directory, COFF
// symbols and CodeView information.
#include "debuginfo/debug_file.h"

#include <memory>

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

void PrintSeparateDebugHeader(const IMAGE_SEPARATE_DEBUG_HEADER& h) {
    PrintLabelLine("Flags:", "%04X\n", unsigned{h.Flags});
    PrintLabelLine("Machine:", "%04X %s\n", unsigned{h.Machine}, ShownMachineName(h.Machine));
    PrintLabelLine("Characteristics:", "%04X\n", unsigned{h.Characteristics});
    uint32_t stamp = h.TimeDateStamp;
    PrintLabelLine("TimeDateStamp:", "%08X -> %s", stamp,
                   stamp == 0 || stamp == 0xFFFFFFFFu ? "<none>\n" : TimeText(stamp));
    PrintLabelLine("CheckSum:", "%08X\n", h.CheckSum.value());
    PrintLabelLine("ImageBase:", "%08X\n", h.ImageBase.value());
    PrintLabelLine("Size of Image:", "%08X\n", h.SizeOfImage.value());
    PrintLabelLine("Number of Sections:", "%04X\n", h.NumberOfSections.value());
    PrintLabelLine("ExportedNamesSize:", "%04X\n", h.ExportedNamesSize.value());
    PrintLabelLine("DebugDirectorySize:", "%08X\n", h.DebugDirectorySize.value());
    PrintLabelLine("SectionAlignment:", "%08X\n", h.SectionAlignment.value());
}

// The COFF debug information header and the symbols it describes, which a debug file
// lists whatever the switches say (and without line numbers).
void PrintCoffSymbols(ByteView file, uint64_t offset) {
    PrintCoffDebugInfoHeader(LegacyReport(), file, offset);
    PrintText("\n");
    const auto* h = file.At<IMAGE_COFF_SYMBOLS_HEADER>(offset);
    if (!h) return;
    SymbolTableView table(file, offset + h->LvaToFirstSymbol, h->NumberOfSymbols);
    PrintSymbolTable(LegacyReport(), table);
}

}  // namespace

void PrintDebugFile(Report& out, ByteView file) {
    const auto* h = file.At<IMAGE_SEPARATE_DEBUG_HEADER>(0);
    if (!h) {
        PrintTruncated();
        return;
    }
    PrintSeparateDebugHeader(*h);
    PrintText("\n");

    // Section headers, then the exported names (not shown), then the debug directory.
    uint64_t sections = sizeof(IMAGE_SEPARATE_DEBUG_HEADER);
    PrintSectionTable(LegacyReport(), file, sections, h->NumberOfSections, true);
    uint64_t directory = sections + sizeof(IMAGE_SECTION_HEADER) * uint64_t{h->NumberOfSections} +
                         h->ExportedNamesSize;
    DebugDataFound debug = PrintDebugDirectory(out, file, directory, h->DebugDirectorySize);
    PrintText("\n");

    if (debug.coffSymbolsHeader) PrintCoffSymbols(file, debug.coffSymbolsHeader.offset);
    // Whatever the signature: NBxx data and anything else alike.
    if (debug.codeView) PrintCodeView(out, file, debug.codeView.offset);
}

}  // namespace tarsel
