// Hexadecimal and character dumps of section raw data.
#pragma once

#include "report/report.h"
#include <cstdint>
#include <span>

#include "common/byte_view.h"

namespace tarsel {

// "Section Hex Dumps" and one dump per section with raw data. The `count` section headers
// lie at `firstSection` in `object`, and their PointerToRawData counts from its start.
void PrintSectionHexDumps(Report& out, ByteView object, uint64_t firstSection, uint32_t count);

// One row per 16 bytes of data, offsets counted from the first byte.
void PrintHexRows(Report& out, std::span<const uint8_t> data);

}  // namespace tarsel
