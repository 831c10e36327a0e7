// The COFF object report: headers, and by switch relocations, symbols, line numbers and
// hex dumps. The view is the whole file or one archive member, so nothing here can read
// past the member's end.
#include "coff/object_file.h"

#include <cstring>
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
#include "names/symbol_names.h"

namespace tarsel {
namespace {

// Damaged headers can point many sections at one relocation or line-number table; each
// listing is charged to a budget over all sections and ends once it is spent. With
// `symbols` (--modern) each line ends with the name of the symbol it refers to. The list
// "relocations" holds one item per section that has a relocation table (section_number,
// section_name, and its "entries").
void PrintRelocations(Report& out, ByteView object, uint16_t machine,
                      std::span<const IMAGE_SECTION_HEADER> sections,
                      const SymbolTableView* symbols) {
    ListingBudget budget(object);
    uint32_t i = 1;
    SymbolCursor symbol;  // one cursor for every name
    auto list = out.List("relocations");
    for (const auto& s : sections) {
        uint32_t number = i++;
        if (s.PointerToRelocations == 0) continue;
        auto item = out.Item();
        FileString sectionName = FixedString(s.Name, 8);
        out.Field("section_number", Value::Uint(number), "Section %02X", number);
        out.Field("section_name", Value::FileText(sectionName.view()), " (%s) relocations\n",
                  Shown(sectionName));
        // The 16-bit count as stored: the extended count of NRELOC_OVFL is not applied.
        auto relocations =
            object.Span<IMAGE_RELOCATION>(s.PointerToRelocations, s.NumberOfRelocations);
        char typeName[32];
        {
            auto entries = out.List("entries");
            for (const auto& r : relocations) {
                if (!budget.Spend(sizeof r)) {
                    out.Truncated();
                    out.Raw("\n");
                    return;
                }
                auto entry = out.Item();
                RelocationTypeName(machine, r.Type, typeName, sizeof typeName);
                out.Field("virtual_address", Value::Uint(r.VirtualAddress), "  Address: %08X",
                          r.VirtualAddress.value());
                out.Field("symbol_table_index", Value::Uint(r.SymbolTableIndex),
                          "  SymIndex: %08X", r.SymbolTableIndex.value());
                out.Field("type", Value::Enum(r.Type, FindRelocationTypeName(machine, r.Type)),
                          "  Type: %s", typeName);
                if (symbols) {
                    PresentedName name =
                        symbols->SymbolAt(r.SymbolTableIndex, symbol)
                            ? PresentName(symbol.NameText())
                            : PresentedName{Value::None(), Value::None(), kNullText};
                    // Many relocations name one symbol, whose name may be long.
                    if (!budget.SpendText(std::strlen(name.shown))) {
                        out.Raw("\n");
                        out.Truncated();
                        out.Raw("\n");
                        return;
                    }
                    auto b = out.Block("symbol");
                    ReportNameData(out, name);
                    out.Text("  Symbol: %s", name.shown);
                }
                out.Raw("\n");
            }
        }
        if (relocations.size() < s.NumberOfRelocations) out.Truncated();
        out.Raw("\n");
    }
}

}  // namespace

void PrintObjectFile(Report& out, ByteView object) {
    const IMAGE_FILE_HEADER* fh = PrintLeadingFileHeader(out, object);
    if (!fh) return;
    ObjectLayout layout;
    layout.machine = fh->Machine;
    layout.numberOfSections = fh->NumberOfSections;
    layout.sectionTable = sizeof(IMAGE_FILE_HEADER) + uint64_t{fh->SizeOfOptionalHeader};
    // Here the headers are taken right after the file header.
    layout.hexDumpSectionTable = sizeof(IMAGE_FILE_HEADER);
    layout.pointerToSymbolTable = fh->PointerToSymbolTable;
    layout.numberOfSymbols = fh->NumberOfSymbols;
    PrintObjectBody(out, object, layout);
}

void PrintObjectBody(Report& out, ByteView object, const ObjectLayout& layout) {
    // One view of the symbols: with --modern its string table names long section names
    // and, through the symbols, relocations; -S lists it.
    std::unique_ptr<SymbolTableView> table;
    ByteView stringTable;
    if (layout.pointerToSymbolTable != 0 && (Options.modern || Options.listSymbolTable)) {
        table = std::make_unique<SymbolTableView>(object, layout.pointerToSymbolTable,
                                                  layout.numberOfSymbols, layout.form);
        if (Options.modern) stringTable = object.From(table->StringTableOffset());
    }
    PrintSectionTable(out, object, layout.sectionTable, layout.numberOfSections, false,
                      Options.modern ? &stringTable : nullptr);
    out.Raw("\n");
    auto sections =
        object.Span<IMAGE_SECTION_HEADER>(layout.sectionTable, layout.numberOfSections);
    if (table) table->SetSections(sections);

    if (Options.listBaseRelocations) {
        PrintRelocations(out, object, layout.machine, sections,
                         Options.modern ? table.get() : nullptr);
    }

    // The object's own table, current until the end of this report.
    if (!Options.listSymbolTable) table.reset();
    if (table) {
        PrintSymbolTable(out, *table);
        out.Raw("\n");
    }

    if (Options.listLineNumbers) {
        // One item per section that has a table: its section_number and "entries".
        ListingBudget budget(object);
        auto list = out.List("line_numbers");
        uint32_t number = 0;
        for (const auto& s : sections) {
            ++number;
            if (s.NumberOfLinenumbers == 0) continue;
            auto item = out.Item();
            out.Datum("section_number", Value::Uint(number));
            bool complete =
                PrintLineNumbers(out, object, s.PointerToLinenumbers, s.NumberOfLinenumbers,
                                 budget, table.get(), "entries");
            out.Raw("\n");
            if (!complete) break;
        }
    }

    if (Options.listHexDumps) {
        PrintSectionHexDumps(out, object, layout.hexDumpSectionTable, layout.numberOfSections);
    }
}

}  // namespace tarsel
