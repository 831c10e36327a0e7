// The optional header block and the data directory listing of an image.
#pragma once

#include "report/report.h"
#include "image/image_width.h"

namespace tarsel {

// True when the checksum service is present and the checksum it computes over the whole
// of `file` (the image) equals the CheckSum field.
bool VerifyImageChecksum(ByteView file, uint32_t storedCheckSum);

// Reports "Optional Header" and its fields (the optional_header block), then the "Data
// Directory" listing (the data_directories list).
template <class W>
void PrintOptionalHeader(Report& out, const PeImage<W>& image);

}  // namespace tarsel
