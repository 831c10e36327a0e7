// The version information resource: VS_FIXEDFILEINFO, the string tables of its
// StringFileInfo, and the translations of its VarFileInfo.
#pragma once

#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Reports the block below its heading, as fields of the resource's item: `key`, the block
// "fixed_file_info", and the child blocks as nested lists "children" (StringFileInfo with
// its string tables and their strings, VarFileInfo with its Var blocks and their
// "translations"), each child with its `key`.
void PrintVersionInfo(Report& out, const ResourceBytes& resource);

}  // namespace tarsel
