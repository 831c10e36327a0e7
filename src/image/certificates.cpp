// The attribute certificate table of a signed image: at a file offset (not an RVA), a
// sequence of WIN_CERTIFICATE entries, each starting dwLength bytes after the one before,
// until their lengths add up to the table's Size.
#include <cstddef>
#include <memory>

#include "common/name_tables.h"
#include "common/options.h"
#include "common/output.h"
#include "image/authenticode.h"
#include "image/image_tables.h"

namespace tarsel {
namespace {

// Appended to the type line; other types, WIN_CERT_TYPE_RESERVED_1 (3) among them, add
// nothing.
constexpr NamedValue kCertificateTypeNames[] = {
    {1, " (X509)"},              // WIN_CERT_TYPE_X509
    {2, " (PKCS_SIGNED_DATA)"},  // WIN_CERT_TYPE_PKCS_SIGNED_DATA
    {4, " (TS_STACK_SIGNED)"},   // WIN_CERT_TYPE_TS_STACK_SIGNED
};

// Printed where an entry's length cannot be followed: below the size of its own header
// (0 included, which would never advance), or beyond what is left of the table.
constexpr const char* kBadLengthText = "  [bad certificate length]\n";

}  // namespace

template <class W>
void PrintCertificates(Report& out, const PeImage<W>& image) {
    DataDirectoryEntry dir = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY);
    if (dir.VirtualAddress == 0) return;
    ByteView file = image.File();
    // Filled on the first signature shown: files without one never touch OpenSSL.
    std::unique_ptr<ImageDigests> digests;

    PrintText("Certificates:\n");
    uint64_t offset = dir.VirtualAddress;
    uint32_t remaining = dir.Size;
    // Every entry taken lies in the file and is at least 8 bytes long, so the walk ends
    // within (file size / 8) steps whatever the lengths say.
    while (remaining != 0) {
        // Fewer bytes left than a header: the padding that takes the table to an 8-byte
        // boundary when Size was rounded up and the last dwLength was not. Signing tools
        // write such tables; the walk ends there without a note.
        if (remaining < sizeof(WIN_CERTIFICATE)) break;
        const auto* cert = file.At<WIN_CERTIFICATE>(offset);
        if (!cert) {
            PrintTruncated();
            break;
        }
        uint32_t length = cert->dwLength;
        uint16_t type = cert->wCertificateType;
        Print("  Length:   %X\n", length);
        Print("  Revision: %X\n", unsigned{cert->wRevision});
        Print("  Type:     %X%s\n", unsigned{type}, NameOf(kCertificateTypeNames, type, ""));
        if (length < sizeof(WIN_CERTIFICATE) || length > remaining) {
            PrintText(kBadLengthText);
            break;
        }
        if (!file.Contains(offset, length)) {
            PrintTruncated();
            break;
        }
        if (Options.modern && type == WIN_CERT_TYPE_PKCS_SIGNED_DATA) {
            if (!digests) digests = std::make_unique<ImageDigests>(DigestLayoutOf(image));
            PrintAuthenticodeSignature(LegacyReport(), file.Bytes(offset + sizeof(WIN_CERTIFICATE),
                                                  length - sizeof(WIN_CERTIFICATE)),
                                       *digests);
        }
        offset += length;
        remaining -= length;
    }
    PrintText("\n");
}

#define INSTANTIATE(W) template void PrintCertificates<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
