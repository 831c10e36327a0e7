// The debug directory table and the three small debug structures it leads to.
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "common/pe_format.h"
#include "report/report.h"

namespace tarsel {

// Where one kind of debug data lies in the current file: an offset into InputView.
struct DebugDataPointer {
    bool set = false;
    uint64_t offset = 0;
    explicit operator bool() const { return set; }
    void Clear() { *this = DebugDataPointer{}; }
};

// What the debug directory of a file points at: the data of its COFF, CODEVIEW and MISC
// entries (the last entry of each type wins).
struct DebugDataFound {
    DebugDataPointer coffSymbolsHeader;  // type 1, an IMAGE_COFF_SYMBOLS_HEADER
    DebugDataPointer codeView;           // type 2, CodeView data
    DebugDataPointer misc;               // type 4, an IMAGE_DEBUG_MISC
};

// The data of a debug directory entry: the bytes its SizeOfData covers at PointerToRawData,
// as far as the file holds them; `cut` when the file ends first.
struct DebugEntryData {
    ByteView bytes;
    bool cut = false;
};
DebugEntryData EntryData(ByteView file, const IMAGE_DEBUG_DIRECTORY& e);

// Reports the "Debug Formats in File" table of `size` bytes of entries at `offset` in the
// file (the list "debug_directory", and with --modern what the data of its
// EX_DLLCHARACTERISTICS and REPRO entries holds, below their rows, and the list "pdb" of the
// program databases its CodeView entries name), and returns where its COFF, CODEVIEW and
// MISC entries point.
DebugDataFound PrintDebugDirectory(Report& out, ByteView file, uint64_t offset, uint32_t size);

// The same table given as a count of 28-byte entries (an image's ".debug" section counts
// entries, and the count times 28 may not fit in 32 bits).
DebugDataFound PrintDebugDirectoryEntries(Report& out, ByteView file, uint64_t offset,
                                          uint64_t count);

// The IMAGE_DEBUG_MISC record at `offset`: the block "misc_debug_info".
void PrintMiscDebugInfo(Report& out, ByteView file, uint64_t offset);
// The signature of the CodeView data at `offset`, and the NBxx dump where it is one: the
// block "codeview".
void PrintCodeViewSignature(Report& out, ByteView file, uint64_t offset);
// The IMAGE_COFF_SYMBOLS_HEADER at `offset`: the block "coff_debug_header".
void PrintCoffDebugInfoHeader(Report& out, ByteView file, uint64_t offset);

}  // namespace tarsel
