// The COFF file header block shared by images, objects and ROM images.
#pragma once

#include "report/report.h"
#include <cstdint>

#include "common/byte_view.h"
#include "common/pe_format.h"

namespace tarsel {

// The name of a machine type, or "unknown".
const char* MachineName(uint16_t machine);
// With --modern: the same name where MachineName has one, else the published name.
const char* ModernMachineName(uint16_t machine);
// The name the report shows: ModernMachineName with --modern, MachineName without.
const char* ShownMachineName(uint16_t machine);

// Prints the "File Header" block (no blank line after it), reported as the block
// "file_header".
void PrintFileHeader(Report& out, const IMAGE_FILE_HEADER& header);

// For a file that begins with a file header (an object or ROM image): prints the block and
// the blank line after it and returns the header, or, when the file is too short to hold
// one, prints the heading and the truncation note and returns null.
const IMAGE_FILE_HEADER* PrintLeadingFileHeader(Report& out, ByteView file);

}  // namespace tarsel
