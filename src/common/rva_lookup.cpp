// Section lookups over an image's section table.
#include "common/rva_lookup.h"

#include <cstring>

namespace tarsel {

const IMAGE_SECTION_HEADER* FindSectionForRva(uint32_t rva, const ImageView& image) {
    // Find gives -1 when no section matches, so the sign is tested before the cast to an index.
    int32_t position = image.SectionLookup().Find(rva);
    return position < 0 ? nullptr : &image.Sections()[static_cast<size_t>(position)];
}

std::optional<uint64_t> RvaToPointer(uint32_t rva, const ImageView& image) {
    const IMAGE_SECTION_HEADER* s = FindSectionForRva(rva, image);
    if (!s) return std::nullopt;
    // The subtraction cannot wrap because the section contains rva, and the 64-bit sum cannot
    // overflow: 0x1234 - 0x1000 + 0x400 = 0x634.
    return uint64_t{rva - s->VirtualAddress} + s->PointerToRawData;
}

std::optional<uint64_t> VaToPointer(uint32_t va, const ImageView& image) {
    return RvaToPointer(va - image.ImageBase32(), image);
}

const IMAGE_SECTION_HEADER* FindSectionByName(const char* name, const ImageView& image) {
    for (const auto& s : image.Sections()) {
        // The limit of 8 matters because a full-length Name has no terminator.
        if (std::strncmp(reinterpret_cast<const char*>(s.Name), name, 8) == 0) return &s;
    }
    return nullptr;
}

}  // namespace tarsel
