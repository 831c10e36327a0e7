// The application manifest resource: its XML text, line by line.
#pragma once

#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Reports the text, one indented line per line of it; `text` is the whole text as UTF-8.
void PrintManifest(Report& out, const ResourceBytes& resource);

}  // namespace tarsel
