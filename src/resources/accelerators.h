// Accelerator table resources.
#pragma once

#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Reports every entry as an item of the list "entries": `flags` with their names, `ansi`
// (the key) and `id` (the command ID).
void PrintAccelerators(Report& out, const ResourceBytes& resource);

}  // namespace tarsel
