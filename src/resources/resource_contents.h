// With --modern: what follows the resource tree. The version information and manifests
// as blocks of their own, and with -R the string tables in every language, the dialogs,
// menus, accelerators, message tables and icon and cursor groups.
#pragma once

#include "report/report.h"
#include "common/byte_view.h"
#include "common/image_view.h"

namespace tarsel {

// Prints everything below the tree (the tree and its empty line already printed).
void PrintResourceContents(Report& out, const ImageView& image, ByteView resourceData);

}  // namespace tarsel
