// Prints a COFF line-number table, naming each function through the current symbol table.
#include "coff/line_numbers.h"

#include <algorithm>
#include <cstring>

#include "coff/symbol_table.h"
#include "common/output.h"
#include "common/pe_format.h"

namespace tarsel {

bool PrintLineNumbers(Report& out, ByteView view, uint64_t offset, uint32_t count,
                      ListingBudget& budget, const SymbolTableView* symbols,
                      const char* listKey) {
    out.Raw("Line Numbers\n");
    auto list = out.List(listKey);
    auto entries = view.Span<IMAGE_LINENUMBER>(offset, count);
    SymbolCursor symbol;  // one cursor for every function's name
    for (const auto& e : entries) {
        if (!budget.Spend(sizeof e)) {
            out.Truncated();
            return false;
        }
        auto item = out.Item();
        if (e.Linenumber != 0) {
            out.Datum("virtual_address", Value::Uint(e.Type));
            out.Datum("line_number", Value::Uint(e.Linenumber));
            out.Text(" Addr: %05X  Line: %04u\n", e.Type.value(), unsigned{e.Linenumber.value()});
            continue;
        }
        // A function's first entry holds its symbol index; the name is shown raw, as far
        // as the buffer holds it (many entries can name one symbol whose long name runs on
        // for most of the file).
        char name[64] = "";
        Value nameValue = Value::None();
        if (symbols && symbols->SymbolAt(e.Type, symbol)) {
            FileString s = symbol.NameText(sizeof name - 1);
            const char* text = s.found ? s.data : kNullText;
            size_t length = s.found ? s.length : std::strlen(kNullText);
            std::memcpy(name, text, std::min(length, sizeof name - 1));
            if (s.found) nameValue = Value::FileText(s.view());
        }
        out.Datum("symbol_table_index", Value::Uint(e.Type));
        {
            auto b = out.Block("symbol");
            out.Datum("name", nameValue);
        }
        out.Text("SymIndex: %X (%s)\n", e.Type.value(), ShownCString(name));
    }
    if (entries.size() < count) out.Truncated();
    return true;
}

}  // namespace tarsel
