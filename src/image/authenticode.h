// The Authenticode block of a certificate entry (--modern): the signature's facts and the
// image's own digest set against the signed one; and the same check without the block,
// for the security summary.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "image/image_digest.h"
#include "image/image_width.h"
#include "report/report.h"

namespace tarsel {

// The parts of `image` that its Authenticode digest leaves out, and its sections.
template <class W>
ImageDigestLayout DigestLayoutOf(const PeImage<W>& image);

// The image's digests, each computed once per algorithm however many signatures ask.
//
// The security summary and the certificate listing of one image both check its signatures,
// the summary first; the summary's digests are handed to the listing so that the file is
// hashed once. The summary calls HandOver() when it is done; the next ImageDigests made
// (the listing's) takes them over when it is made for the same layout (the same mapped
// view, headers and sections), and starts without any otherwise. Either way nothing is
// left behind once the next ImageDigests is made, and the summary drops what is left at its
// start, so digests never pass from one image to another.
class ImageDigests {
public:
    explicit ImageDigests(const ImageDigestLayout& layout);
    const ImageDigest& Get(const std::string& algorithm);

    // Leaves these digests to the next ImageDigests made (see above).
    void HandOver() const;
    // Drops the digests handed over and not yet taken.
    static void DropHandedOver();
    // How many image digests this process has computed (each hashes the file once).
    static uint64_t ComputedSoFar();

private:
    using Computed = std::map<std::string, ImageDigest>;  // references stay valid
    ImageDigestLayout layout_;
    std::shared_ptr<Computed> computed_;
};

// Reports the signature of the entry data `der` (the bytes after the WIN_CERTIFICATE
// header) as the block "authenticode", under the line "  Authenticode details:"; its
// nested signatures are the items of its list "nested_signatures", each two columns further
// in.
void PrintAuthenticodeSignature(Report& out, std::span<const uint8_t> der, ImageDigests& digests);

// What the digest checks of one entry's signatures say, the nested ones included: failed
// when any signature that can be read fails the check the block shows, OK when none fails
// and at least one passes, not readable when none can be read.
enum class SignatureCheck : uint8_t { kNotReadable, kDigestOk, kDigestFailed };
SignatureCheck CheckSignature(std::span<const uint8_t> der, ImageDigests& digests);

}  // namespace tarsel
