// The COFF object report: headers, and by switch relocations, symbols, line numbers and
// hex dumps. The view is the whole file or one archive member, so nothing here can read
// past the member's end.
#include "coff/object_file.h"

#include <memory>

#include "coff/line_numbers.h"
#include "coff/symbol_table.h"
#include "common/file_header.h"
#include "common/hex_dump.h"
#include "common/listing_budget.h"
#include "common/options.h"
#include "common/output.h"
#include "common/pe_format.h"
#include "common/section_table.h"

namespace tarsel {
namespace {

// Damaged headers can point many sections at one relocation or line-number table; each
// listing is charged to a budget over all sections and ends once it is spent.
void PrintRelocations(ByteView object, uint16_t machine,
                      std::span<const IMAGE_SECTION_HEADER> sections) {
    ListingBudget budget(object);
    uint32_t i = 1;
    for (const auto& s : sections) {
        uint32_t number = i++;
        if (s.PointerToRelocations == 0) continue;
        Print("Section %02X (%s) relocations\n", number, Shown(FixedString(s.Name, 8)));
        // The 16-bit count as stored: the extended count of NRELOC_OVFL is not applied.
        auto relocations =
            object.Span<IMAGE_RELOCATION>(s.PointerToRelocations, s.NumberOfRelocations);
        char typeName[32];
        for (const auto& r : relocations) {
            if (!budget.Spend(sizeof r)) {
                PrintTruncated();
                PrintText("\n");
                return;
            }
            RelocationTypeName(machine, r.Type, typeName, sizeof typeName);
            Print("  Address: %08X  SymIndex: %08X  Type: %s\n", r.VirtualAddress.value(),
                  r.SymbolTableIndex.value(), typeName);
        }
        if (relocations.size() < s.NumberOfRelocations) PrintTruncated();
        PrintText("\n");
    }
}

}  // namespace

void PrintObjectFile(ByteView object) {
    const IMAGE_FILE_HEADER* fh = PrintLeadingFileHeader(object);
    if (!fh) return;
    uint64_t sectionTable = sizeof(IMAGE_FILE_HEADER) + uint64_t{fh->SizeOfOptionalHeader};
    PrintSectionTable(object, sectionTable, fh->NumberOfSections, false);
    PrintText("\n");
    auto sections = object.Span<IMAGE_SECTION_HEADER>(sectionTable, fh->NumberOfSections);

    if (Options.listBaseRelocations) PrintRelocations(object, fh->Machine, sections);

    // The object's own table, current until the end of this report.
    std::unique_ptr<SymbolTableView> table;
    if (Options.listSymbolTable && fh->PointerToSymbolTable != 0) {
        table = std::make_unique<SymbolTableView>(object, fh->PointerToSymbolTable,
                                                  fh->NumberOfSymbols);
    }
    ScopedFileSymbolTable scopedTable(std::move(table));
    if (fileSymbolTable) {
        PrintSymbolTable(*fileSymbolTable);
        PrintText("\n");
    }

    if (Options.listLineNumbers) {
        ListingBudget budget(object);
        for (const auto& s : sections) {
            if (s.NumberOfLinenumbers == 0) continue;
            bool complete =
                PrintLineNumbers(object, s.PointerToLinenumbers, s.NumberOfLinenumbers, budget);
            PrintText("\n");
            if (!complete) break;
        }
    }

    if (Options.listHexDumps) {
        // Here the headers are taken right after the file header.
        PrintSectionHexDumps(object, sizeof(IMAGE_FILE_HEADER), fh->NumberOfSections);
    }
}

}  // namespace tarsel
