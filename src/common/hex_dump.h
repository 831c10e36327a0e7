// Hexadecimal and character dumps of section raw data.
#pragma once

#include "report/report.h"
#include <cstdint>
#include <span>

#include "common/byte_view.h"

namespace tarsel {

// "Section Hex Dumps" and one dump per section with raw data, as the list "hex_dumps": an
// item per dump with the section's number, name, size_of_raw_data, pointer_to_raw_data and
// its bytes as "data". The `count` section headers lie at `firstSection` in `object`, and
// their PointerToRawData counts from its start.
void PrintSectionHexDumps(Report& out, ByteView object, uint64_t firstSection, uint32_t count);

// One row per 16 bytes of data, offsets counted from the first byte: layout only (the caller
// reports the bytes).
void PrintHexRows(Report& out, std::span<const uint8_t> data);

}  // namespace tarsel
