// CodeView information in the NBxx formats.
#pragma once

#include <cstdint>

#include "common/byte_view.h"

namespace tarsel {

// The whole CodeView dump of the data at `offset` in the file.
void PrintCodeView(ByteView file, uint64_t offset);

}  // namespace tarsel
