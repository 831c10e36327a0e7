// The optional header block and the data directory listing of an image.
#pragma once

#include "report/report.h"
#include "image/image_width.h"

namespace tarsel {

// True when the checksum service is present and the checksum it computes over the whole
// file equals the CheckSum field.
bool VerifyImageChecksum(uint32_t storedCheckSum);

// Prints "Optional Header", its fields, and the "Data Directory" listing.
template <class W>
void PrintOptionalHeader(Report& out, const PeImage<W>& image);

}  // namespace tarsel
