// The string-table blocks of an image in each of their languages, as UTF-8.
#pragma once

#include <span>

#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Prints, for each language in the order in which the blocks first use it, the heading
// "String Table (language %04X)", every non-empty string of the blocks in that language,
// and an empty line; each string whole. `blocks` are the STRING resources with integer
// block IDs, each already charged to the listing budget; a string's text is at most three
// times its bytes (and a few characters), so the listing stays within the budget's bound.
// The strings are the items of the list "string_tables" (see PrintStringBlock), there
// unless `blocks` is empty.
void PrintStringTablesByLanguage(Report& out, std::span<const ResourceBytes> blocks);

}  // namespace tarsel
