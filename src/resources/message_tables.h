// Message table resources.
#pragma once

#include "common/listing_budget.h"
#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Reports each message's ID and text: `number_of_blocks`, and the list "blocks" (each with
// `low_id`, `high_id`, `offset_to_entries` and the list "entries" of its messages: `id`,
// `length`, `flags`, and `text_utf16` or, for ANSI text, `text`, without the zero padding
// after it); false after the work note when the budget is spent.
bool PrintMessageTable(Report& out, const ResourceBytes& resource, ListingBudget& budget);

}  // namespace tarsel
