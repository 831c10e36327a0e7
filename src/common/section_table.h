// The section table block shared by images, objects, ROM images and debug files.
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "common/pe_format.h"

namespace tarsel {

// Prints "Section Table" and `count` section headers found at `offset` in `view`. The
// image flag chooses the label of the Misc field ("VirtSize" or "PhysAddr"). Headers that
// do not fit in the view end the listing with the truncation note.
void PrintSectionTable(ByteView view, uint64_t offset, uint32_t count, bool isImage);

}  // namespace tarsel
