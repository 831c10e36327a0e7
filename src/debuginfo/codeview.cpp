// Placeholder until this block is built: prints nothing.
#include "debuginfo/codeview.h"

namespace tarsel {

void PrintCodeView(ByteView, uint64_t) {}

}  // namespace tarsel
