// Icon and cursor group resources: the directory of the icons or cursors of one group.
#pragma once

#include "resources/resource_catalog.h"

namespace tarsel {

void PrintIconGroup(const ResourceBytes& resource);
void PrintCursorGroup(const ResourceBytes& resource);

}  // namespace tarsel
