// The resource directory tree, and with -R its string tables and dialog templates.
#pragma once

#include "common/image_view.h"
#include "report/report.h"

namespace tarsel {

// Reports the tree as the block "resources", then what follows it: with -R the lists
// "string_tables" and "dialogs"; with --modern the decoded contents (see
// resource_contents.h).
void PrintResources(Report& out, const ImageView& image);

}  // namespace tarsel
