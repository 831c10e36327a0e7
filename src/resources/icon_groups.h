// Icon and cursor group resources: the directory of the icons or cursors of one group.
#pragma once

#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Each reports the group header's `reserved`, `type` and `count`, and its entries as the
// list "entries" (the GRPICONDIRENTRY or cursor entry fields in snake case, the icon's or
// cursor's ID as `id`).
void PrintIconGroup(Report& out, const ResourceBytes& resource);
void PrintCursorGroup(Report& out, const ResourceBytes& resource);

}  // namespace tarsel
