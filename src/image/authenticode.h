// The Authenticode block of a certificate entry (--modern): the signature's facts and the
// image's own digest set against the signed one.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "image/image_digest.h"
#include "report/report.h"

namespace tarsel {

// The image's digests, each computed once per algorithm however many signatures ask.
class ImageDigests {
public:
    explicit ImageDigests(const ImageDigestLayout& layout) : layout_(layout) {}
    const ImageDigest& Get(const std::string& algorithm);

private:
    ImageDigestLayout layout_;
    std::map<std::string, ImageDigest> computed_;  // references stay valid
};

// Reports the signature of the entry data `der` (the bytes after the WIN_CERTIFICATE
// header) as the block "authenticode", under the line "  Authenticode signature:"; its
// nested signatures are the items of its list "nested_signatures", each two columns further
// in.
void PrintAuthenticodeSignature(Report& out, std::span<const uint8_t> der, ImageDigests& digests);

}  // namespace tarsel
