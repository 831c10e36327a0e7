// The Authenticode block under a certificate entry of type PKCS_SIGNED_DATA.
#include "image/authenticode.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "common/le_types.h"
#include "common/pe_format.h"
#include "image/signed_data.h"
#include "report/shown_text.h"

namespace tarsel {
namespace {

// Compares the digest stored in a signature with one computed from the image, either as a printed
// block or as a single verdict. Both entry points parse the bytes with ReadSignature and walk the
// nested signatures recursively: ReportSignature prints each one, Fold reduces them to a
// SignatureCheck. They share DigestMatches, so block and verdict apply the same test, and they
// draw digests from the caller's ImageDigests, which keeps each result for the next request.
constexpr int kSignatureLabelWidth = 28;

// The check the block shows for one signature that can be read.
bool DigestMatches(const SignatureFacts& facts, ImageDigests& digests) {
    const ImageDigest& computed = digests.Get(facts.digestAlgorithm);
    // A digest that could not be computed counts as a mismatch, so a failure never shows as a
    // passed check.
    return !computed.failure && computed.bytes == facts.signedDigest;
}

// One line: `indent` blanks, the label padded to its column, the value's text.
void Line(Report& out, int indent, const char* key, const Value& value, const char* label,
          const char* text) {
    // At indent 4 the value starts after 32 characters. A label longer than the column would push
    // the value right, not be cut.
    out.Field(key, value, "%*s%-*s%s\n", indent, "", kSignatureLabelWidth, label, text);
}

// A time of the signature: its text, or `missing` when there is none.
void TimeLine(Report& out, int in, const char* key, const char* label,
              const std::optional<int64_t>& seconds, const std::string& text,
              const char* missing) {
    // The two outputs are decided separately: the recorded value depends on the seconds, the
    // printed text on the string.
    Line(out, in, key, seconds ? Value::Stamp(*seconds) : Value::None(), label,
         text.empty() ? missing : text.c_str());
}

// The fields of one signature in the scope open; its nested signatures as the items of a
// list, each two columns further in.
void ReportSignature(Report& out, const SignatureFacts& facts, int indent, ImageDigests& digests) {
    // The caller must have opened the block or list item that receives these fields. At indent 2
    // the heading sits at 2 and the fields at 4; a nested signature is then passed 4 and puts its
    // fields at 6.
    out.Text("%*sAuthenticode details:\n", indent, "");
    int in = indent + 2;
    if (facts.unreadable) {
        out.Field("unreadable", Value::Text(facts.unreadable), "%*snot readable: %s\n", in, "",
                  facts.unreadable);
        // Leaves before a digest is requested, so an unreadable signature does not cause the image
        // to be hashed.
        return;
    }
    // This call may hash the image; the one inside DigestMatches then finds the stored result.
    const ImageDigest& computed = digests.Get(facts.digestAlgorithm);
    bool same = DigestMatches(facts, digests);
    Line(out, in, "digest_algorithm", Value::Text(facts.digestAlgorithm),
         "Digest algorithm:", Shown(facts.digestAlgorithm));
    Line(out, in, "digest", Value::Bytes(facts.signedDigest.data(), facts.signedDigest.size()),
         "Signed digest:", facts.signedDigestHex.c_str());
    if (computed.failure) {
        // The reason gets its own entry because the digest field is empty here. The check below
        // then reads "Failed".
        out.Field("computed_digest", Value::None(), "%*s%-*snone (%s)\n", in, "",
                  kSignatureLabelWidth, "Computed digest:", computed.failure);
        out.Datum("computed_digest_failure", Value::Text(computed.failure));
    } else {
        Line(out, in, "computed_digest", Value::Bytes(computed.bytes.data(), computed.bytes.size()),
             "Computed digest:", computed.hex.c_str());
    }
    Line(out, in, "digest_ok", Value::Bool(same), "Digest check:", same ? "OK" : "Failed");
    Line(out, in, "signer_subject", Value::FileText(facts.signer), "Signer:", Shown(facts.signer));
    Line(out, in, "signer_issuer", Value::FileText(facts.issuer), "Issuer:", Shown(facts.issuer));
    Line(out, in, "signer_serial_number", Value::Text(facts.serial),
         "Serial:", facts.serial.c_str());
    TimeLine(out, in, "signer_not_before", "Valid from:", facts.notBeforeSeconds,
             facts.notBefore, "unknown");
    TimeLine(out, in, "signer_not_after", "Valid to:", facts.notAfterSeconds, facts.notAfter,
             "unknown");
    out.Field("certificate_count", Value::Int(facts.certificates), "%*s%-*s%d\n", in, "",
              kSignatureLabelWidth, "Certificates:", facts.certificates);
    TimeLine(out, in, "signing_time", "Signing time:", facts.signingSeconds, facts.signingTime,
             "none");
    Line(out, in, "timestamped", Value::Bool(facts.timestamped),
         "Timestamped:", facts.timestamped ? "yes" : "no");
    // Both of the first two cases record an empty authority; the "timestamped" field above tells
    // them apart.
    if (!facts.timestamped) {
        Line(out, in, "timestamp_authority", Value::None(), "Time stamp authority:", "none");
    } else if (facts.timestampAuthority.empty()) {
        Line(out, in, "timestamp_authority", Value::None(), "Time stamp authority:",
             "unknown (its certificate is not in the signature)");
    } else {
        Line(out, in, "timestamp_authority", Value::FileText(facts.timestampAuthority),
             "Time stamp authority:", Shown(facts.timestampAuthority));
    }
    // The count is the length of the list that follows.
    out.Text("%*s%-*s%zu\n", in, "", kSignatureLabelWidth,
             "Nested signatures:", facts.nested.size());
    auto list = out.List("nested_signatures");
    for (const SignatureFacts& nested : facts.nested) {
        // Closes at the end of each pass, which keeps one nested signature's fields out of the
        // next item.
        auto item = out.Item();
        ReportSignature(out, nested, in, digests);
    }
}

// The check of one signature and of the ones nested in it, folded into `result`.
void Fold(const SignatureFacts& facts, ImageDigests& digests, SignatureCheck& result) {
    if (!facts.unreadable) {
        if (!DigestMatches(facts, digests)) {
            // Failure is final: a later match only lifts kNotReadable. A good outer signature with
            // a bad nested one gives kDigestFailed, and so does the reverse.
            result = SignatureCheck::kDigestFailed;
        } else if (result == SignatureCheck::kNotReadable) {
            result = SignatureCheck::kDigestOk;
        }
    }
    // Runs even when the outer signature is unreadable, so a readable nested one can still decide
    // the result.
    for (const SignatureFacts& nested : facts.nested) Fold(nested, digests, result);
}

}  // namespace

// Looks first among stored results, then for a lent source, and hashes the image last. A failed
// digest is stored too, so it is not tried again.
const ImageDigest& ImageDigests::Get(const std::string& algorithm) {
    auto found = computed_.find(algorithm);
    if (found != computed_.end()) return found->second;
    auto lent = lent_.find(algorithm);
    ImageDigest digest =
        lent != lent_.end() ? lent->second() : ComputeImageDigest(layout_, algorithm.c_str());
    // The set keeps its own copy, so a lender's object need not outlive this call.
    return computed_.emplace(algorithm, std::move(digest)).first->second;
}

// Must come before the first Get of that algorithm, since a stored result takes precedence.
// Whatever the source refers to has to live until that Get. Lending again replaces the earlier
// source.
void ImageDigests::Lend(const std::string& algorithm,
                        std::function<const ImageDigest&()> source) {
    lent_[algorithm] = std::move(source);
}

SignatureCheck CheckSignature(std::span<const uint8_t> der, ImageDigests& digests) {
    // The starting value is also the answer when no signature can be read.
    SignatureCheck result = SignatureCheck::kNotReadable;
    Fold(ReadSignature(der), digests, result);
    return result;
}

void PrintAuthenticodeSignature(Report& out, std::span<const uint8_t> der, ImageDigests& digests) {
    // Holds the block open until the function returns, so all the fields, nested lists included,
    // land inside it.
    auto block = out.Block("authenticode");
    ReportSignature(out, ReadSignature(der), 2, digests);
}

}  // namespace tarsel
