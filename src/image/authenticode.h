// The Authenticode block of a certificate entry (--modern): the signature's facts and the
// image's own digest set against the signed one; and the same check without the block,
// for the security summary.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "image/image_digest.h"
#include "image/image_width.h"
#include "report/report.h"

namespace tarsel {

// The image's digests, each computed once per algorithm however many signatures ask. The
// image report makes one set per image and lends it to every block that checks a signature
// (the security summary, the certificate listing), so that the file is hashed once. Making
// it computes nothing: a digest is computed, and libcrypto started, on first Get.
class ImageDigests {
public:
    explicit ImageDigests(const ImageDigestLayout& layout) : layout_(layout) {}
    const ImageDigest& Get(const std::string& algorithm);

    // Takes the digest of `algorithm` (an OpenSSL digest name) from `source`, called on its
    // first Get, instead of hashing the image again: the triage facts compute the SHA-256
    // one anyway. `source` must give the digest of this set's image.
    void Lend(const std::string& algorithm, std::function<const ImageDigest&()> source);

    // How many image digests this process has computed (each hashes the file once), in
    // these sets and elsewhere (ComputeImageDigest).
    static uint64_t ComputedSoFar() { return ImageDigestsComputed(); }

private:
    ImageDigestLayout layout_;
    std::map<std::string, ImageDigest> computed_;  // references stay valid
    std::map<std::string, std::function<const ImageDigest&()>> lent_;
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
