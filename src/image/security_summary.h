// The "Security features:" block of an image: what its headers, load configuration, debug
// directory, certificate table and section table say about its hardening.
#pragma once

#include "image/authenticode.h"
#include "image/image_width.h"
#include "report/report.h"

namespace tarsel {

// `digests` are the image's, shared with its certificate listing.
template <class W>
void PrintSecuritySummary(Report& out, const PeImage<W>& image, ImageDigests& digests);

// The same with digests of its own.
template <class W>
void PrintSecuritySummary(Report& out, const PeImage<W>& image) {
    ImageDigests digests(DigestLayoutOf(image));
    PrintSecuritySummary(out, image, digests);
}

}  // namespace tarsel
