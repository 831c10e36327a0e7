// The version information resource: VS_FIXEDFILEINFO, the string tables of its
// StringFileInfo, and the translations of its VarFileInfo.
#pragma once

#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Prints the lines of the block below its heading.
void PrintVersionInfo(Report& out, const ResourceBytes& resource);

}  // namespace tarsel
