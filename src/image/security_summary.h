// The "Security features:" block of an image: what its headers, load configuration, debug
// directory, certificate table and section table say about its hardening.
#pragma once

#include "image/image_width.h"

namespace tarsel {

template <class W>
void PrintSecuritySummary(const PeImage<W>& image);

}  // namespace tarsel
