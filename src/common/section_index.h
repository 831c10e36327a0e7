// An index over an image's section table that answers "the first section, in table order,
// whose extent contains this RVA" in logarithmic time, whatever the table holds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/pe_format.h"

namespace tarsel {

class SectionIndex {
public:
    explicit SectionIndex(std::span<const IMAGE_SECTION_HEADER> sections);

    // The position in the table of the first section containing rva, or -1.
    int32_t Find(uint32_t rva) const;

private:
    // The address space cut at every section start and end: between boundaries_[k] and
    // boundaries_[k + 1] the answer is owner_[k] (-1 for none).
    std::vector<uint32_t> boundaries_;
    std::vector<int32_t> owner_;
};

}  // namespace tarsel
