// With --modern: what follows the resource tree. The version information and manifests
// as blocks of their own, and with -R the string tables in every language, the dialogs,
// menus, accelerators, message tables and icon and cursor groups.
#pragma once

#include "common/byte_view.h"
#include "common/image_view.h"
#include "report/report.h"

namespace tarsel {

// Reports everything below the tree (the tree and its empty line already reported), each
// kind as a list of one item per resource: "version_info", "manifests", and with -R
// "string_tables" (one item per string), "dialogs" (every template in every name and
// language), "menus", "accelerators", "message_tables", "icon_groups", "cursor_groups".
// A list is there when the report shows at least one of its resources.
void PrintResourceContents(Report& out, const ImageView& image, ByteView resourceData);

}  // namespace tarsel
