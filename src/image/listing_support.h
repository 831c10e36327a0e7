// Helpers shared by the import, delay-load import, bound import and export listings.
#pragma once

#include <cstdint>
#include <optional>

#include "common/byte_view.h"
#include "common/listing_budget.h"
#include "image/image_width.h"
#include "common/rva_lookup.h"

namespace tarsel {

// The zero-terminated string at rva; not found when no section contains rva or the
// position lies outside the file.
template <class W>
FileString StringAtRva(uint32_t rva, const PeImage<W>& image) {
    auto offset = RvaToPointer(rva, image);
    return offset ? image.File().CString(*offset) : FileString{};
}

// Entry k of a table of `width`-byte (4 or 8) entries at offset, such as an import lookup
// or name table; none when it lies outside the file.
inline std::optional<uint64_t> ThunkAt(ByteView file, uint64_t offset, uint64_t k,
                                       uint32_t width) {
    uint64_t at = offset + k * width;
    if (width == 8) {
        if (const auto* v = file.At<le64>(at)) return v->value();
    } else if (const auto* v = file.At<le32>(at)) {
        return v->value();
    }
    return std::nullopt;
}

}  // namespace tarsel
