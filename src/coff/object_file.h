// COFF object files and ROM images.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_view.h"

namespace tarsel {

// The object report; `object` is the whole file or one archive member's data.
void PrintObjectFile(ByteView object);
void PrintRomImage(ByteView file);
// The name of a relocation type for the machine, or "???_%X".
void RelocationTypeName(uint16_t machine, uint16_t type, char* buffer, size_t capacity);

}  // namespace tarsel
