// COFF line-number tables.
#pragma once

#include <cstdint>

#include "common/byte_view.h"

namespace tarsel {

// "Line Numbers" and `count` IMAGE_LINENUMBER entries at `offset` in `view`; function
// entries are named through fileSymbolTable.
void PrintLineNumbers(ByteView view, uint64_t offset, uint32_t count);

}  // namespace tarsel
