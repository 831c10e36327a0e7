// Menu resources, in the classic form and the extended (MENUEX) form.
#pragma once

#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Prints every item of the menu, nested as in the menu.
void PrintMenu(Report& out, const ResourceBytes& resource);

}  // namespace tarsel
