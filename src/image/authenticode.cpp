// The Authenticode block under a certificate entry of type PKCS_SIGNED_DATA.
#include "image/authenticode.h"

#include "common/output.h"
#include "image/signed_data.h"

namespace tarsel {
namespace {

constexpr int kSignatureLabelWidth = 28;

void Line(int indent, const char* label, const char* value) {
    Print("%*s%-*s%s\n", indent, "", kSignatureLabelWidth, label, value);
}

void PrintBlock(const SignatureFacts& facts, int indent, ImageDigests& digests) {
    Print("%*sAuthenticode signature:\n", indent, "");
    int in = indent + 2;
    if (facts.unreadable) {
        Print("%*snot readable: %s\n", in, "", facts.unreadable);
        return;
    }
    const ImageDigest& computed = digests.Get(facts.digestAlgorithm);
    std::string computedText =
        computed.failure ? std::string("none (") + computed.failure + ")" : computed.hex;
    bool same = !computed.failure && computed.hex == facts.signedDigest;
    Line(in, "Digest algorithm:", Shown(facts.digestAlgorithm));
    Line(in, "Signed digest:", facts.signedDigest.c_str());
    Line(in, "Computed digest:", computedText.c_str());
    Line(in, "Digest check:", same ? "OK" : "Failed");
    Line(in, "Signer:", Shown(facts.signer));
    Line(in, "Issuer:", Shown(facts.issuer));
    Line(in, "Serial:", facts.serial.c_str());
    Print("%*s%-*s%d\n", in, "", kSignatureLabelWidth, "Certificates:", facts.certificates);
    Line(in, "Signing time:", facts.signingTime.empty() ? "none" : facts.signingTime.c_str());
    Line(in, "Timestamped:", facts.timestamped ? "yes" : "no");
    Print("%*s%-*s%zu\n", in, "", kSignatureLabelWidth, "Nested signatures:",
          facts.nested.size());
    for (const SignatureFacts& nested : facts.nested) PrintBlock(nested, in, digests);
}

}  // namespace

const ImageDigest& ImageDigests::Get(const std::string& algorithm) {
    auto found = computed_.find(algorithm);
    if (found == computed_.end()) {
        found = computed_.emplace(algorithm, ComputeImageDigest(layout_, algorithm.c_str())).first;
    }
    return found->second;
}

void PrintAuthenticodeSignature(Report& out, std::span<const uint8_t> der, ImageDigests& digests) {
    PrintBlock(ReadSignature(der), 2, digests);
}

}  // namespace tarsel
