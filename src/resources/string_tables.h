// With -R: the strings of every string-table block of an image.
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "common/image_view.h"
#include "common/pe_format.h"

namespace tarsel {

// Prints every non-empty string of the `count` string blocks from `first`, an entry of the
// STRING type directory inside `resourceData` (null when it lies past the end of the file).
void PrintStringTables(const ImageView& image, ByteView resourceData,
                       const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count);

}  // namespace tarsel
