// Placeholder until this block is built: prints nothing.
#include "coff/archive.h"

namespace tarsel {

void PrintArchive(ByteView) {}

}  // namespace tarsel
