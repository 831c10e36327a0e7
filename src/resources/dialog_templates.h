// With -R: the dialog templates of an image, with every control.
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "common/image_view.h"
#include "common/pe_format.h"
#include "report/report.h"
#include "resources/resource_catalog.h"

namespace tarsel {

// Reports the `count` dialogs from `first`, an entry of the DIALOG type directory inside
// `resourceData` (null when it lies past the end of the file), as items of the list the
// caller opened: `id` (or the name), `language`, `extended`, the template's fields, its
// "font" block and its controls as the list "items".
void PrintDialogs(Report& out, const ImageView& image, ByteView resourceData,
                  const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count);

// With --modern: the template of one dialog resource of `image`, read no further than its
// data entry's size: `extended`, the template's fields, its "font" block and its controls
// as the list "items", in the scope the caller opened.
void PrintDialogResource(Report& out, const ImageView& image, const ResourceBytes& resource);

}  // namespace tarsel
