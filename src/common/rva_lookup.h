// The section lookups that turn an image's RVAs into positions in the file.
#pragma once

#include <cstdint>
#include <optional>

#include "common/image_view.h"

namespace tarsel {

// The first section whose extent (VirtualSize, or SizeOfRawData when that is 0) contains
// rva, in table order; null when none does.
const IMAGE_SECTION_HEADER* FindSectionForRva(uint32_t rva, const ImageView& image);

// The file offset of rva: rva - VirtualAddress + PointerToRawData of its section; none when
// no section contains it. The offset is not compared with the size of the file: callers
// read through the checked view.
std::optional<uint64_t> RvaToPointer(uint32_t rva, const ImageView& image);

// RvaToPointer of (va - ImageBase), in 32-bit arithmetic.
std::optional<uint64_t> VaToPointer(uint32_t va, const ImageView& image);

// The first section whose Name equals `name` as strncmp over 8 characters sees it.
const IMAGE_SECTION_HEADER* FindSectionByName(const char* name, const ImageView& image);

}  // namespace tarsel
