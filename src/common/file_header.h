// The COFF file header block shared by images, objects and ROM images.
#pragma once

#include <cstdint>

#include "common/pe_format.h"

namespace tarsel {

// The name of a machine type, or "unknown".
const char* MachineName(uint16_t machine);

// Prints the "File Header" block (no blank line after it).
void PrintFileHeader(const IMAGE_FILE_HEADER& header);

}  // namespace tarsel
