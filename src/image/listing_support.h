// Helpers shared by the import, delay-load import, bound import and export listings.
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "common/listing_budget.h"
#include "image/image_width.h"
#include "image/rva_lookup.h"

namespace tarsel {

// The zero-terminated string at rva; not found when no section contains rva or the
// position lies outside the file.
template <class W>
FileString StringAtRva(uint32_t rva, const PeImage<W>& image) {
    auto offset = RvaToPointer(rva, image);
    return offset ? image.File().CString(*offset) : FileString{};
}

}  // namespace tarsel
