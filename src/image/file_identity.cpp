// The triage facts: computed once per image, shown in the section table and the "File
// identity:" and "Rich Header" blocks.
#include "image/file_identity.h"

#include "image/crypto_library.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "common/entropy.h"
#include "common/listing_budget.h"
#include "common/output.h"

namespace tarsel {
namespace {

// The loader reads raw data from a 512-byte boundary when the file alignment is at least
// that (pefile measures sections the same way).
constexpr uint32_t kSectorSize = 0x200;

// The digest as lower-case hex and as bytes, from the upper-case hex of ComputeImageDigest.
struct HexDigest {
    std::string hex;
    uint8_t bytes[kSha256Size] = {};
    // How many of `bytes` are filled. It stays 0 for an empty input, and `hex` then comes out
    // empty too.
    size_t size = 0;
};

// Decodes two digits at a time, then builds `hex` again from the decoded bytes, so the printed
// text and the data value cannot differ. "3F" gives 3 << 4 | 15 = 0x3F, printed as "3f".
HexDigest FromUpperHex(const std::string& upper) {
    HexDigest d;
    // Holds for '0' to '9' and 'A' to 'F' only: a lower-case 'a' would give 42 instead of 10.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    // An unpaired last digit is dropped, and digits past the 32 bytes of a SHA-256 are ignored.
    for (size_t i = 0; i + 1 < upper.size() && d.size < sizeof d.bytes; i += 2) {
        d.bytes[d.size++] = static_cast<uint8_t>(nibble(upper[i]) << 4 | nibble(upper[i + 1]));
    }
    d.hex = LowerHex(std::span<const uint8_t>(d.bytes, d.size));
    return d;
}

// Why a digest is missing: libcrypto could not be loaded, or it lacks the algorithm.
const char* DigestFailure() {
    // A null result means the library itself is there, which leaves the algorithm as the reason.
    const char* missing = StartCryptoLibrary();
    return missing ? missing : "digest algorithm not available";
}

void DigestLine(Report& out, const char* key, const char* label, bool ok, const uint8_t* bytes,
                size_t size) {
    // `bytes` is not read on this path, so the caller may pass a digest that was never filled in.
    if (!ok) {
        out.LabelField(key, Value::None(), label, "none (%s)\n", DigestFailure());
        return;
    }
    std::string hex = LowerHex(std::span<const uint8_t>(bytes, size));
    out.LabelField(key, Value::Bytes(bytes, size), label, "%s\n", hex.c_str());
}

// Opens its list inside whatever block the caller has open, so it must run while the "rich_header"
// block still is.
void PrintRichRows(Report& out, ByteView file, const RichHeader& rich) {
    out.Text("\nRich Header\n");
    out.Text("  Product  Build       Count  Tool\n");
    auto list = out.List("entries");
    for (size_t i = 0; i < rich.EntryCount(); ++i) {
        auto item = out.Item();
        RichEntry e = rich.Entry(file, i);
        // Null for a product without a known name: the row then ends after the count, with no
        // trailing blanks.
        const char* name = RichProductName(e.productId);
        out.Field("product_id", Value::Enum(e.productId, name), "  %04X     ",
                  unsigned{e.productId});
        out.Field("build", Value::Uint(e.build), "%5u  ", unsigned{e.build});
        out.Field("count", Value::Uint(e.count), "%10u", e.count);
        if (name) out.Text("  %s", name);
        out.Text("\n");
    }
}

}  // namespace

template <class W>
std::optional<Overlay> FindOverlay(const PeImage<W>& image) {
    ByteView file = image.File();
    // Starting from the end of the section table covers images with no sections or with no raw
    // data. A table at 0x178 with three 40-byte headers ends at 0x1F0.
    uint64_t start = image.SectionTableOffset() +
                     uint64_t{sizeof(IMAGE_SECTION_HEADER)} * image.NumberOfSections();
    for (const IMAGE_SECTION_HEADER& s : image.Sections()) {
        // Added in 64 bits, because both fields come from the file: 0xFFFFFE00 + 0x400 would wrap
        // to 0x200 in 32 bits and hide the section's end.
        start = std::max(start, uint64_t{s.PointerToRawData} + s.SizeOfRawData);
    }
    // Also taken when a section claims data past the end of the file. Beyond this point the
    // subtraction cannot underflow and the size is at least 1.
    if (start >= file.size()) return std::nullopt;
    Overlay overlay;
    overlay.offset = start;
    overlay.size = file.size() - start;
    // Unlike the other directory entries, this one holds a file offset and not an RVA, so it is
    // compared with `start` without any mapping.
    DataDirectoryEntry table = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY);
    uint64_t tableEnd = uint64_t{table.VirtualAddress} + table.Size;
    if (table.VirtualAddress != 0 && table.Size != 0 && table.VirtualAddress >= start &&
        tableEnd <= file.size()) {
        overlay.holdsCertificateTable = true;
        // With `start` 0x4800 and a file of 0x5000 bytes, a table at 0x4800 of 0x800 bytes is the
        // whole overlay. One of 0x600 bytes is only held by it.
        overlay.onlyCertificateTable = table.VirtualAddress == start && tableEnd == file.size();
    }
    return overlay;
}

template <class W>
std::span<const uint8_t> MeasuredSectionData(const PeImage<W>& image,
                                            const IMAGE_SECTION_HEADER& section) {
    ByteView file = image.File();
    // Null when the file ends before this field; the stored pointer is then used unrounded.
    const auto* alignment = file.At<le32>(image.OptionalHeaderOffset() +
                                          offsetof(typename W::OptionalHeader, FileAlignment));
    uint64_t start = section.PointerToRawData;
    // Clears the low nine bits: 0x450 becomes 0x400. The length is not adjusted, so the measured
    // range ends 0x50 bytes earlier than the stored one.
    if (alignment && alignment->value() >= kSectorSize) start &= ~uint64_t{kSectorSize - 1};
    return file.Bytes(start, section.SizeOfRawData);
}

namespace {

// The raw data of the sections in table order, as far as a listing budget goes: many
// headers can name one long run of raw data, and measuring it again for each would take
// time growing with the square of the file. The sections past the budget are not measured.
template <class W>
std::vector<std::span<const uint8_t>> MeasuredSections(const PeImage<W>& image) {
    std::vector<std::span<const uint8_t>> data;
    data.reserve(image.Sections().size());
    ListingBudget budget(image.File());
    for (const IMAGE_SECTION_HEADER& s : image.Sections()) {
        std::span<const uint8_t> bytes = MeasuredSectionData(image, s);
        // Charges the clipped size, not the one the header claims. Stopping here, rather than
        // skipping one section, keeps entry i of the result matched to section i.
        if (!budget.Spend(bytes.size())) break;
        data.push_back(bytes);
    }
    return data;
}

}  // namespace

// The section count is passed separately because MeasuredSections may return fewer spans than
// there are headers. Those spans view the file's bytes and do not own them.
template <class W>
ImageTriage<W>::ImageTriage(const PeImage<W>& image)
    : work_(image.File(), DigestLayoutOf(image), MeasuredSections(image),
            image.Sections().size()) {}

template <class W>
void PrintFileIdentity(Report& out, const PeImage<W>& image, ImageTriage<W>& triage) {
    ByteView file = image.File();
    out.Text("File identity:\n");
    auto block = out.Block("triage");

    const FileDigests& digests = triage.File();
    // The three file digests share one `ok` flag, so they are shown or missing together.
    DigestLine(out, "md5", "MD5:", digests.ok, digests.md5, kMd5Size);
    DigestLine(out, "sha1", "SHA-1:", digests.ok, digests.sha1, kSha1Size);
    DigestLine(out, "sha256", "SHA-256:", digests.ok, digests.sha256, kSha256Size);

    const ImageDigest& authentihash = triage.Authentihash();
    if (authentihash.failure) {
        out.LabelField("authentihash_sha256", Value::None(), "Authentihash (SHA-256):",
                       "none (%s)\n", authentihash.failure);
    } else {
        HexDigest d = FromUpperHex(authentihash.hex);
        out.LabelField("authentihash_sha256", Value::Bytes(d.bytes, d.size),
                       "Authentihash (SHA-256):", "%s\n", d.hex.c_str());
    }

    // Three outcomes: a hash, a stated reason for having none, or neither, which prints a bare
    // "none".
    const ImportHash imports = ComputeImportHash(image);
    if (imports.HasHash()) {
        std::string hex = LowerHex(imports.md5);
        out.LabelField("imphash", Value::Bytes(imports.md5, kMd5Size), "Imphash:", "%s\n",
                       hex.c_str());
    } else if (imports.failure) {
        out.LabelField("imphash", Value::None(), "Imphash:", "none (%s)\n", imports.failure);
    } else {
        out.LabelField("imphash", Value::None(), "Imphash:", "none\n");
    }

    // The overlay's line follows the Rich header's, but its data comes first: the rows of
    // the Rich header's entries, printed after that line, belong to its block.
    std::optional<Overlay> overlay = FindOverlay(image);
    // The block closes with this branch, so "rich_header" becomes its sibling inside "triage" and
    // not its child.
    if (overlay) {
        auto b = out.Block("overlay");
        out.Datum("offset", Value::Uint(overlay->offset));
        out.Datum("size", Value::Uint(overlay->size));
        out.Datum("holds_certificate_table", Value::Bool(overlay->holdsCertificateTable));
        out.Datum("certificate_table_only", Value::Bool(overlay->onlyCertificateTable));
    } else {
        out.Datum("overlay", Value::None());
    }
    // Writes text only, its data being out already, so it can run while the "rich_header" block is
    // open. Both paths below call it once, after the Rich hash line.
    auto overlayLine = [&]() {
        if (!overlay) {
            out.LabelText("Overlay:", "none\n");
            return;
        }
        // The narrower case is tested first, since `holdsCertificateTable` is also set whenever
        // `onlyCertificateTable` is.
        const char* what = overlay->onlyCertificateTable     ? " (certificate table)"
                           : overlay->holdsCertificateTable ? " (holds the certificate table)"
                                                            : "";
        out.LabelText("Overlay:", "offset %08llX, size %llu%s\n",
                      static_cast<unsigned long long>(overlay->offset),
                      static_cast<unsigned long long>(overlay->size), what);
    };

    const std::optional<RichHeader> rich = FindRichHeader(file, image.NtOffset());
    // This path has to finish the report itself: the overlay line, then the closing blank line.
    if (!rich) {
        out.Datum("rich_header", Value::None());
        out.LabelText("Rich header:", "none\n");
        out.LabelText("Rich hash (MD5):", "none\n");
        overlayLine();
        out.Text("\n");
        return;
    }
    // Stays open until the function returns, which puts the entries printed at the end inside it.
    auto richBlock = out.Block("rich_header");
    size_t entries = rich->EntryCount();
    out.Datum("offset", Value::Uint(rich->offset));
    out.Datum("key", Value::Uint(rich->key));
    // A failed checksum is only reported; the hash and the entries are still shown.
    out.Datum("checksum_valid", Value::Bool(rich->ChecksumValid()));
    out.LabelText("Rich header:", "offset %08llX, key %08X, checksum %s, %zu %s\n",
                  static_cast<unsigned long long>(rich->offset), rich->key,
                  rich->ChecksumValid() ? "OK" : "Failed", entries,
                  entries == 1 ? "entry" : "entries");
    if (rich->hashed) {
        std::string hex = LowerHex(rich->hashMd5);
        out.LabelField("hash_md5", Value::Bytes(rich->hashMd5, kMd5Size), "Rich hash (MD5):",
                       "%s\n", hex.c_str());
    } else {
        out.LabelField("hash_md5", Value::None(), "Rich hash (MD5):", "none (%s)\n",
                       DigestFailure());
    }
    overlayLine();
    PrintRichRows(out, file, *rich);
    out.Text("\n");
}

// The templates are defined in this source file, so other files link to the instances made here. A
// function template added to the header for them needs a line here too.
#define INSTANTIATE(W)                                                                      \
    template std::optional<Overlay> FindOverlay<W>(const PeImage<W>&);                      \
    template std::span<const uint8_t> MeasuredSectionData<W>(const PeImage<W>&,             \
                                                             const IMAGE_SECTION_HEADER&);  \
    template class ImageTriage<W>;                                                          \
    template void PrintFileIdentity<W>(Report&, const PeImage<W>&, ImageTriage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
