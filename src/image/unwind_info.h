// The unwind information of a runtime function, summed up in one line: the header of an x64
// UNWIND_INFO, or the kind of an ARM-family entry's unwind data.
#pragma once

#include "report/report.h"
#include <cstdint>

#include "image/image_width.h"

namespace tarsel {

// "    Unwind: version V  flags F  prologue P  frame R  codes N" for the UNWIND_INFO at rva
// (the block "unwind"), or "    Unwind: ?" when its four bytes do not lie in the file (a
// null "unwind").
template <class W>
void PrintX64UnwindInfo(Report& out, const PeImage<W>& image, uint32_t rva);

// "    Unwind: packed" and the like for the unwind word of an ARM-family entry (the block
// "unwind"): bits 0-1 say whether it holds packed unwind data or the RVA of an .xdata
// record.
void PrintArmUnwindKind(Report& out, uint32_t unwindData);

}  // namespace tarsel
