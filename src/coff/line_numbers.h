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
// entries are named through `symbols`. Each entry is charged to `budget` (the tables
// of several sections can overlap); false once it is spent, after the truncation note.
bool PrintLineNumbers(Report& out, ByteView view, uint64_t offset, uint32_t count,
                      ListingBudget& budget, const SymbolTableView* symbols);

}  // namespace tarsel
