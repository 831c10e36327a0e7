// With -R: the classic dialog templates of an image, with every control.
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "common/image_view.h"
#include "common/pe_format.h"
#include "report/report.h"

namespace tarsel {

// Reports the `count` dialogs from `first`, an entry of the DIALOG type directory inside
// `resourceData` (null when it lies past the end of the file), as items of the list the
// caller opened: `id` (or the name), `language`, `extended`, the template's fields, its
// "font" block and its controls as the list "items".
void PrintDialogs(Report& out, const ImageView& image, ByteView resourceData,
                  const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count);

}  // namespace tarsel
