// Prints a COFF line-number table, naming each function through the current symbol table.
#include "coff/line_numbers.h"

#include "coff/symbol_table.h"
#include "common/output.h"
#include "common/pe_format.h"

namespace tarsel {

bool PrintLineNumbers(Report& out, ByteView view, uint64_t offset, uint32_t count,
                      ListingBudget& budget, const SymbolTableView* symbols) {
    PrintText("Line Numbers\n");
    auto entries = view.Span<IMAGE_LINENUMBER>(offset, count);
    for (const auto& e : entries) {
        if (!budget.Spend(sizeof e)) {
            PrintTruncated();
            return false;
        }
        if (e.Linenumber != 0) {
            Print(" Addr: %05X  Line: %04u\n", e.Type.value(), unsigned{e.Linenumber.value()});
            continue;
        }
        // A function's first entry holds its symbol index; the name is shown raw.
        char name[64] = "";
        CopySymbolNameByIndex(symbols, e.Type, name, sizeof name);
        Print("SymIndex: %X (%s)\n", e.Type.value(), ShownCString(name));
    }
    if (entries.size() < count) PrintTruncated();
    return true;
}

}  // namespace tarsel
