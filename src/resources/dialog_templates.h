// With -R: the classic dialog templates of an image, with every control.
#pragma once

#include "report/report.h"
#include <cstdint>

#include "common/byte_view.h"
#include "common/image_view.h"
#include "common/pe_format.h"

namespace tarsel {

// Prints the `count` dialogs from `first`, an entry of the DIALOG type directory inside
// `resourceData` (null when it lies past the end of the file).
void PrintDialogs(Report& out, const ImageView& image, ByteView resourceData,
                  const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count);

}  // namespace tarsel
