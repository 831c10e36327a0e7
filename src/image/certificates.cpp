// The attribute certificate table of a signed image: at a file offset (not an RVA), a
// sequence of WIN_CERTIFICATE entries, each starting at the 8-byte boundary after the one
// before, until they take up the table's Size (image/certificate_walk.h).
#include <cinttypes>
#include <cstddef>
#include <optional>

#include "common/name_tables.h"
#include "common/options.h"
#include "image/authenticode.h"
#include "image/certificate_walk.h"
#include "image/image_tables.h"

namespace tarsel {
namespace {

// Shown after the type on its line; other types, WIN_CERT_TYPE_RESERVED_1 (3) among them,
// have no name.
constexpr NamedValue kCertificateTypeNames[] = {
    {1, "X509"},              // WIN_CERT_TYPE_X509
    {2, "PKCS_SIGNED_DATA"},  // WIN_CERT_TYPE_PKCS_SIGNED_DATA
    {4, "TS_STACK_SIGNED"},   // WIN_CERT_TYPE_TS_STACK_SIGNED
};

// Reported where an entry's length cannot be followed: below the size of its own header
// (0 included, which would never advance), or beyond what is left of the table.
constexpr const char* kBadLengthText = "  [bad certificate length]\n";

// How the listing goes on after an entry's three lines: with the next entry, or not at all
// (a length that cannot be followed, or data that runs past the end of the file).
enum class AfterEntry : uint8_t { Next, BadLength, Cut };

AfterEntry StepPastEntry(CertificateWalk& walk, ByteView file, uint32_t length) {
    uint64_t offset = walk.Offset();
    if (!walk.Step()) return AfterEntry::BadLength;
    if (!file.Contains(offset, length)) return AfterEntry::Cut;
    return AfterEntry::Next;
}

// The number of entries the listing shows: the same walk, without the printing.
uint64_t CountEntries(ByteView file, DataDirectoryEntry dir) {
    CertificateWalk walk(file, dir);
    uint64_t count = 0;
    while (const WIN_CERTIFICATE* cert = walk.Next()) {
        ++count;
        if (StepPastEntry(walk, file, cert->dwLength) != AfterEntry::Next) break;
    }
    return count;
}

}  // namespace

template <class W>
void PrintCertificates(Report& out, const PeImage<W>& image, ImageDigests* shared) {
    DataDirectoryEntry dir = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY);
    if (dir.VirtualAddress == 0) return;
    ByteView file = image.File();
    // The image's digests, or (without them) a set of the listing's own, made on the first
    // signature shown.
    std::optional<ImageDigests> own;

    out.Raw("Certificates:\n");
    // With --modern, where the table holds several entries, each is headed by its number.
    uint64_t count = Options.modern ? CountEntries(file, dir) : 0;
    uint64_t number = 0;
    CertificateWalk walk(file, dir);
    {
        auto list = out.List("certificates");
        while (const WIN_CERTIFICATE* cert = walk.Next()) {
            auto item = out.Item();
            ++number;
            if (count > 1) {
                out.Text("  Certificate entry %" PRIu64 " of %" PRIu64 "\n", number, count);
            }
            uint64_t offset = walk.Offset();
            uint32_t length = cert->dwLength;
            unsigned revision = cert->wRevision;
            unsigned type = cert->wCertificateType;
            out.Field("length", Value::Uint(length), "  Length:   %X\n", length);
            out.Field("revision", Value::Uint(revision), "  Revision: %X\n", revision);
            const char* typeName = NameOf(kCertificateTypeNames, type, nullptr);
            if (typeName) {
                out.Field("certificate_type", Value::Enum(type, typeName), "  Type:     %X (%s)\n",
                          type, typeName);
            } else {
                out.Field("certificate_type", Value::Enum(type, nullptr), "  Type:     %X\n", type);
            }
            AfterEntry after = StepPastEntry(walk, file, length);
            if (after == AfterEntry::BadLength) {
                out.Note(NoteKind::BadLength, 0, kBadLengthText);
                break;
            }
            if (after == AfterEntry::Cut) {
                out.Truncated();
                break;
            }
            if (Options.modern && type == WIN_CERT_TYPE_PKCS_SIGNED_DATA) {
                if (!shared && !own) own.emplace(DigestLayoutOf(image));
                PrintAuthenticodeSignature(
                    out,
                    file.Bytes(offset + sizeof(WIN_CERTIFICATE), length - sizeof(WIN_CERTIFICATE)),
                    shared ? *shared : *own);
            }
        }
    }
    if (walk.HeaderCut()) out.Truncated();
    out.Raw("\n");
}

#define INSTANTIATE(W) \
    template void PrintCertificates<W>(Report&, const PeImage<W>&, ImageDigests*);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
