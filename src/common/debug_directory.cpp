// Placeholder until this block is built: prints nothing.
#include "common/debug_directory.h"

namespace tarsel {

// The three pointers are namespace-scope objects, so what is stored in them outlasts a call until
// ClearDebugDataPointers runs.
DebugDataPointer coffSymbolsHeader;
DebugDataPointer codeViewData;
DebugDataPointer miscDebugData;

void ClearDebugDataPointers() {
    coffSymbolsHeader.Clear();
    codeViewData.Clear();
    miscDebugData.Clear();
}

// Reads none of its arguments, yet still calls Clear on all three pointers.
void PrintDebugDirectory(ByteView, uint64_t, uint32_t) { ClearDebugDataPointers(); }
void PrintMiscDebugInfo(ByteView, uint64_t) {}
void PrintCodeViewSignature(ByteView, uint64_t) {}
void PrintCoffDebugInfoHeader(ByteView, uint64_t) {}

}  // namespace tarsel
