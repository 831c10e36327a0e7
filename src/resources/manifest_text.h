// The application manifest resource: its XML text, line by line.
#pragma once

#include "resources/resource_catalog.h"

namespace tarsel {

// Prints the text, one indented line per line of it.
void PrintManifest(const ResourceBytes& resource);

}  // namespace tarsel
