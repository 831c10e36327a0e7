// The Authenticode block of a certificate entry (--modern): the signature's facts and the
// image's own digest set against the signed one.
#pragma once

#include "report/report.h"
#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "image/image_digest.h"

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

// Prints "  Authenticode signature:" and its lines for the entry data `der` (the bytes
// after the WIN_CERTIFICATE header), nested signatures two columns further in.
void PrintAuthenticodeSignature(Report& out, std::span<const uint8_t> der, ImageDigests& digests);

}  // namespace tarsel
