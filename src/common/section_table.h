// The section table block shared by images, objects, ROM images and debug files.
#pragma once

#include "report/report.h"
#include <cstdint>
#include <span>

#include "common/byte_view.h"
#include "common/pe_format.h"

namespace tarsel {

// What --modern shows of one section's raw data within the file (the image report measures
// it): its Shannon entropy in bits per byte with four decimals, and its MD5 in lower-case
// hex ("" when libcrypto could not compute it). A section that was not measured has an
// empty entropy and shows "?" for both.
struct SectionMeasure {
    char entropy[16] = {};
    char md5[33] = {};
    uint8_t md5Bytes[16] = {};
};

// Prints "Section Table" and `count` section headers found at `offset` in `view`. The
// image flag chooses the label of the Misc field ("VirtSize" or "PhysAddr"). Headers that
// do not fit in the view end the listing with the truncation note. The headers are the list
// "sections", an item per header (number, name, long_name, virtual_size or
// physical_address, virtual_address, the pointers and counts, characteristics, alignment).
// Given `stringTable` (with --modern), a long name "/NNN" is followed by the name it refers
// to in parentheses, the one that starts NNN bytes into the COFF string table (its size
// field included; an empty view when the file has none), or by "((null))" when the offset
// lies outside it. Given `measures` (one per header, with --modern), each section's
// characteristics are followed by "    entropy: E  MD5: M" (entropy, md5).
void PrintSectionTable(Report& out, ByteView view, uint64_t offset, uint32_t count, bool isImage,
                       const ByteView* stringTable = nullptr,
                       std::span<const SectionMeasure> measures = {});

// The name a long section name "/NNN" refers to, read from the string table: not found
// when the name is not of that form or the offset lies outside the table.
FileString LongSectionName(const uint8_t (&name)[8], ByteView stringTable);

}  // namespace tarsel
