// An image of either width (PE32 or PE32+) as the width-independent routines see it: the
// file view, where its NT headers, data directory array and section table lie, and its
// ImageBase as the 32-bit lookups use it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/byte_view.h"
#include "common/pe_format.h"
#include "common/section_index.h"

namespace tarsel {

// One data directory entry's two values; both 0 when the entry lies outside the file.
struct DataDirectoryEntry {
    uint32_t VirtualAddress = 0;
    uint32_t Size = 0;
};

// The caller guarantees that the signature and the file header after `ntOffset` lie inside
// the file; everything else is read through the checked view.
class ImageView {
public:
    ImageView(ByteView file, uint64_t ntOffset, uint32_t dataDirectoryOffset, uint32_t imageBase32)
        : file_(file),
          ntOffset_(ntOffset),
          dataDirectoryOffset_(dataDirectoryOffset),
          imageBase32_(imageBase32),
          sections_(file_.Span<IMAGE_SECTION_HEADER>(SectionTableOffset(), NumberOfSections())),
          sectionIndex_(std::make_shared<const SectionIndex>(sections_)) {}

    ByteView File() const { return file_; }
    uint64_t NtOffset() const { return ntOffset_; }
    const IMAGE_FILE_HEADER& FileHeader() const {
        return *file_.At<IMAGE_FILE_HEADER>(ntOffset_ + 4);
    }
    uint64_t OptionalHeaderOffset() const { return ntOffset_ + 24; }
    uint16_t Magic() const { return file_.U16OrZero(OptionalHeaderOffset()); }

    // Entry i of the optional header's data directory, read at its fixed position whatever
    // NumberOfRvaAndSizes says.
    DataDirectoryEntry DataDirectory(unsigned index) const {
        DataDirectoryEntry e;
        if (const auto* d =
                file_.At<IMAGE_DATA_DIRECTORY>(ntOffset_ + dataDirectoryOffset_ + 8ull * index)) {
            e.VirtualAddress = d->VirtualAddress;
            e.Size = d->Size;
        }
        return e;
    }

    // The section table: NT headers + 24 + SizeOfOptionalHeader, NumberOfSections entries.
    uint64_t SectionTableOffset() const {
        return ntOffset_ + 24 + FileHeader().SizeOfOptionalHeader;
    }
    uint32_t NumberOfSections() const { return FileHeader().NumberOfSections; }
    // The section headers that lie inside the file (the lookups consult only these).
    std::span<const IMAGE_SECTION_HEADER> Sections() const { return sections_; }

    // Answers the RVA lookups (see rva_lookup.h).
    const SectionIndex& SectionLookup() const { return *sectionIndex_; }

    // ImageBase as the delay-load imports and VaToPointer use it: the 32-bit field of PE32,
    // the low 32 bits of the 64-bit field of PE32+ (0 if it lies outside the file).
    uint32_t ImageBase32() const { return imageBase32_; }

private:
    ByteView file_;
    uint64_t ntOffset_;
    uint32_t dataDirectoryOffset_;  // from the NT headers
    uint32_t imageBase32_;
    std::span<const IMAGE_SECTION_HEADER> sections_;  // the headers inside the file, read once
    std::shared_ptr<const SectionIndex> sectionIndex_;
};

}  // namespace tarsel
