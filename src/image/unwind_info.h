// The x64 unwind information a runtime function points to, summed up in one line.
#pragma once

#include <cstdint>

#include "image/image_width.h"

namespace tarsel {

// "    Unwind: version V  flags F  prologue P  frame R  codes N" for the UNWIND_INFO at rva,
// or "    Unwind: ?" when its four bytes do not lie in the file.
template <class W> void PrintX64UnwindInfo(const PeImage<W>& image, uint32_t rva);

}  // namespace tarsel
