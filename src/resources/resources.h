// The resource directory tree, and with -R its string tables and dialog templates.
#pragma once

#include "report/report.h"
#include <cstdint>

#include "common/image_view.h"
#include "common/pe_format.h"

namespace tarsel {

// Where the tree walk found the STRING and DIALOG type directories of the current image:
// each directory's first ID entry (named entries are passed over) and its NumberOfIdEntries.
// The pointers lie in the current file's view; the record is cleared for every image.
struct ResourceDetailRefsRecord {
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* stringBlocks = nullptr;
    uint32_t stringBlockCount = 0;
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* dialogs = nullptr;
    uint32_t dialogCount = 0;
};

extern ResourceDetailRefsRecord ResourceDetailRefs;

void ClearResourceDetailRefs();

void PrintResources(Report& out, const ImageView& image);

}  // namespace tarsel
