// The debug directory table and the three small debug structures it leads to.
#pragma once

#include <cstdint>

#include "common/byte_view.h"

namespace tarsel {

// The debug data types whose data the report reads.
constexpr uint32_t IMAGE_DEBUG_TYPE_COFF = 1;
constexpr uint32_t IMAGE_DEBUG_TYPE_CODEVIEW = 2;
constexpr uint32_t IMAGE_DEBUG_TYPE_MISC = 4;

// Where one kind of debug data lies in the current file: an offset into InputView.
struct DebugDataPointer {
    bool set = false;
    uint64_t offset = 0;
    explicit operator bool() const { return set; }
    void Clear() { *this = DebugDataPointer{}; }
};

// Per-file: filled from the debug directory of the file being dumped.
extern DebugDataPointer coffSymbolsHeader;  // type 1, an IMAGE_COFF_SYMBOLS_HEADER
extern DebugDataPointer codeViewData;       // type 2, CodeView data
extern DebugDataPointer miscDebugData;      // type 4, an IMAGE_DEBUG_MISC

void ClearDebugDataPointers();

// Prints the "Debug Formats in File" table of `size` bytes of entries at `offset` in the
// file, and sets the debug data pointers from its COFF, CODEVIEW and MISC entries.
void PrintDebugDirectory(ByteView file, uint64_t offset, uint32_t size);

// The same table given as a count of 28-byte entries (an image's ".debug" section counts
// entries, and the count times 28 may not fit in 32 bits).
void PrintDebugDirectoryEntries(ByteView file, uint64_t offset, uint64_t count);

void PrintMiscDebugInfo(ByteView file, uint64_t offset);
void PrintCodeViewSignature(ByteView file, uint64_t offset);
void PrintCoffDebugInfoHeader(ByteView file, uint64_t offset);

}  // namespace tarsel
