// Menu resources, in the classic form and the extended (MENUEX) form.
#pragma once

#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Reports every item of the menu, nested as in the menu: the header's `version` and
// `offset`, and the list "items", where a pop-up item holds the items of its submenu as a
// list "items" of its own.
void PrintMenu(Report& out, const ResourceBytes& resource);

}  // namespace tarsel
