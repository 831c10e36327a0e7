// Icon and cursor group resources: the directory of the icons or cursors of one group.
#pragma once

#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

void PrintIconGroup(Report& out, const ResourceBytes& resource);
void PrintCursorGroup(Report& out, const ResourceBytes& resource);

}  // namespace tarsel
