// Accelerator table resources.
#pragma once

#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Prints every entry: flags with their names, key and command ID.
void PrintAccelerators(Report& out, const ResourceBytes& resource);

}  // namespace tarsel
