// Placeholder until this block is built: prints nothing.
#include "debuginfo/debug_file.h"

namespace tarsel {

void PrintDebugFile(ByteView) {}

}  // namespace tarsel
