// Message table resources.
#pragma once

#include "report/report.h"
#include "common/listing_budget.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Prints each message's ID and text; false after the work note when the budget is spent.
bool PrintMessageTable(Report& out, const ResourceBytes& resource, ListingBudget& budget);

}  // namespace tarsel
