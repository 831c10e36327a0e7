// Placeholder until this block is built: prints nothing.
#include "coff/line_numbers.h"

namespace tarsel {

void PrintLineNumbers(ByteView, uint64_t, uint32_t) {}

}  // namespace tarsel
