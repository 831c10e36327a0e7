// Accelerator table resources.
#pragma once

#include "resources/resource_catalog.h"

namespace tarsel {

// Prints every entry: flags with their names, key and command ID.
void PrintAccelerators(const ResourceBytes& resource);

}  // namespace tarsel
