// Section lookups over an image's section table.
#include "image/rva_lookup.h"

#include <cstring>

namespace tarsel {

// Turns addresses and names into section headers and file offsets. VaToPointer subtracts the image
// base, RvaToPointer asks FindSectionForRva for the section, and a miss passes up as null or
// nullopt; the name search scans the table by itself.
template <class W>
const IMAGE_SECTION_HEADER* FindSectionForRva(uint32_t rva, const PeImage<W>& image) {
    int32_t position = image.SectionLookup().Find(rva);
    return position < 0 ? nullptr : &image.Sections()[static_cast<size_t>(position)];
}

template <class W>
std::optional<uint64_t> RvaToPointer(uint32_t rva, const PeImage<W>& image) {
    const IMAGE_SECTION_HEADER* s = FindSectionForRva(rva, image);
    if (!s) return std::nullopt;
    // Widened before the raw offset is added, so the sum cannot wrap: RVA 0x1234 in a section at
    // 0x1000 with raw data at 0x400 gives 0x634.
    return uint64_t{rva - s->VirtualAddress} + s->PointerToRawData;
}

template <class W>
std::optional<uint64_t> VaToPointer(uint32_t va, const PeImage<W>& image) {
    return RvaToPointer(va - image.ImageBase32(), image);
}

template <class W>
const IMAGE_SECTION_HEADER* FindSectionByName(const char* name, const PeImage<W>& image) {
    for (const auto& s : image.Sections()) {
        // A name of eight characters fills the field without a terminator, hence the bound.
        if (std::strncmp(reinterpret_cast<const char*>(s.Name), name, 8) == 0) return &s;
    }
    return nullptr;
}

#define INSTANTIATE(W)                                                                         \
    template const IMAGE_SECTION_HEADER* FindSectionForRva<W>(uint32_t, const PeImage<W>&);   \
    template std::optional<uint64_t> RvaToPointer<W>(uint32_t, const PeImage<W>&);            \
    template std::optional<uint64_t> VaToPointer<W>(uint32_t, const PeImage<W>&);             \
    template const IMAGE_SECTION_HEADER* FindSectionByName<W>(const char*, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
