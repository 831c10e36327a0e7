// The Authenticode digest of an image: the hash of the file as a signature covers it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/byte_view.h"
#include "common/pe_format.h"
#include "image/image_width.h"

namespace tarsel {

// Where the parts that a signature leaves out lie, and the sections whose raw data it
// covers.
struct ImageDigestLayout {
    ByteView file;
    uint64_t checkSumOffset = 0;           // the optional header's CheckSum field (4 bytes)
    uint64_t certificateEntryOffset = 0;   // the certificate table's data directory entry (8)
    uint64_t sizeOfHeaders = 0;
    uint32_t certificateTableOffset = 0;   // the table itself (a file offset)
    uint32_t certificateTableSize = 0;
    std::span<const IMAGE_SECTION_HEADER> sections;
};

// The layout of an image: the optional header's CheckSum and the certificate table's entry
// in the data directory, SizeOfHeaders (0 when it lies outside the file), the table and the
// section headers in the file.
template <class W>
ImageDigestLayout DigestLayoutOf(const PeImage<W>& image) {
    ImageDigestLayout layout;
    layout.file = image.File();
    uint64_t optional = image.OptionalHeaderOffset();
    layout.checkSumOffset = optional + offsetof(typename W::OptionalHeader, CheckSum);
    layout.certificateEntryOffset =
        image.NtOffset() + W::kDataDirectoryOffset + 8ull * IMAGE_DIRECTORY_ENTRY_SECURITY;
    const auto* sizeOfHeaders =
        layout.file.At<le32>(optional + offsetof(typename W::OptionalHeader, SizeOfHeaders));
    layout.sizeOfHeaders = sizeOfHeaders ? sizeOfHeaders->value() : 0;
    DataDirectoryEntry table = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY);
    layout.certificateTableOffset = table.VirtualAddress;
    layout.certificateTableSize = table.Size;
    layout.sections = image.Sections();
    return layout;
}

// A computed digest in upper-case hex, or why there is none.
struct ImageDigest {
    std::vector<uint8_t> bytes;
    std::string hex;                // the same in upper-case hex
    const char* failure = nullptr;  // set when there are no bytes
};

// The digest of the image under the message digest named by `digestName` (an OpenSSL
// name such as "sha256").
//
// The published rule: the headers up to SizeOfHeaders without the CheckSum field and the
// certificate table's directory entry; then the raw data of every section with data, in the
// order of their file offsets; then the file from SizeOfHeaders plus the sum of every
// SizeOfRawData on (where the last section ends, when the raw data lies back to back),
// except the certificate table. Bytes in gaps between raw data are not covered. Everything
// is hashed in place from the mapped view, clipped to it.
// Overlapping sections (possible only in a damaged file) are hashed as stated, but no more
// than twice the file's size in all: past that there is no digest.
ImageDigest ComputeImageDigest(const ImageDigestLayout& layout, const char* digestName);

// How many times this process has called ComputeImageDigest, on any thread.
uint64_t ImageDigestsComputed();

}  // namespace tarsel
