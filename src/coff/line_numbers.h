// COFF line-number tables.
#pragma once

#include "report/report.h"
#include <cstdint>

#include "common/byte_view.h"
#include "common/listing_budget.h"

namespace tarsel {
class SymbolTableView;
}

namespace tarsel {

// "Line Numbers" and `count` IMAGE_LINENUMBER entries at `offset` in `view`; function
// entries are named through `symbols`. The entries are the list `listKey`, one item each:
// virtual_address and line_number, or for a function's first entry symbol_table_index and
// the block "symbol" with the raw name. Each entry is charged to `budget` (the tables of
// several sections can overlap); false once it is spent, after the truncation note.
bool PrintLineNumbers(Report& out, ByteView view, uint64_t offset, uint32_t count,
                      ListingBudget& budget, const SymbolTableView* symbols,
                      const char* listKey = "line_numbers");

}  // namespace tarsel
