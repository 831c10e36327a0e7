// The "Security features:" block of an image: what its headers, load configuration, debug
// directory, certificate table and section table say about its hardening.
#pragma once

#include "report/report.h"
#include "image/image_width.h"

namespace tarsel {

template <class W>
void PrintSecuritySummary(Report& out, const PeImage<W>& image);

}  // namespace tarsel
