// Placeholder until this block is built: prints nothing.
#include "common/hex_dump.h"

namespace tarsel {

void PrintSectionHexDumps(ByteView, uint64_t, uint32_t) {}
void PrintHexRows(std::span<const uint8_t>) {}

}  // namespace tarsel
