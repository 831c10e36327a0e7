// The two image widths (PE32 and PE32+) as traits types, and the image they describe.
//
// Width-dependent routines are templates on a traits type and are instantiated for both;
// PrintImage chooses one from the optional header's Magic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/byte_view.h"
#include "common/pe_format.h"
#include "image/section_index.h"

namespace tarsel {

struct Pe32 {
    static constexpr bool kIsPe32Plus = false;
    using NtHeaders = IMAGE_NT_HEADERS32;
    using OptionalHeader = IMAGE_OPTIONAL_HEADER32;
    using TlsDirectory = IMAGE_TLS_DIRECTORY32;
    using LoadConfig = IMAGE_LOAD_CONFIG_DIRECTORY32;
    static constexpr uint32_t kDataDirectoryOffset = 120;  // from the NT headers
    static constexpr uint32_t kNtHeadersSize = 248;
};

struct Pe64 {
    static constexpr bool kIsPe32Plus = true;
    using NtHeaders = IMAGE_NT_HEADERS64;
    using OptionalHeader = IMAGE_OPTIONAL_HEADER64;
    using TlsDirectory = IMAGE_TLS_DIRECTORY64;
    using LoadConfig = IMAGE_LOAD_CONFIG_DIRECTORY64;
    static constexpr uint32_t kDataDirectoryOffset = 136;
    static constexpr uint32_t kNtHeadersSize = 264;
};

static_assert(Pe32::kDataDirectoryOffset ==
              offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                  offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
static_assert(Pe64::kDataDirectoryOffset ==
              offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                  offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory));
static_assert(Pe32::kNtHeadersSize == sizeof(IMAGE_NT_HEADERS32));
static_assert(Pe64::kNtHeadersSize == sizeof(IMAGE_NT_HEADERS64));

// One data directory entry's two values; both 0 when the entry lies outside the file.
struct DataDirectoryEntry {
    uint32_t VirtualAddress = 0;
    uint32_t Size = 0;
};

// A validated image of width W: the file view and where its NT headers lie. PrintImage
// guarantees that the first 248 bytes from the NT headers lie inside the file, so the
// signature, the file header and the PE32 optional header can always be read; the larger
// PE32+ optional header may run past the end, and each field read says so.
template <class W>
class PeImage {
public:
    using Width = W;

    PeImage(ByteView file, uint64_t ntOffset)
        : file_(file),
          ntOffset_(ntOffset),
          sections_(file_.Span<IMAGE_SECTION_HEADER>(SectionTableOffset(), NumberOfSections())),
          sectionIndex_(std::make_shared<const SectionIndex>(sections_)) {}

    ByteView File() const { return file_; }
    uint64_t NtOffset() const { return ntOffset_; }
    const IMAGE_FILE_HEADER& FileHeader() const {
        return *file_.At<IMAGE_FILE_HEADER>(ntOffset_ + 4);
    }
    uint64_t OptionalHeaderOffset() const { return ntOffset_ + 24; }
    uint16_t Magic() const { return file_.U16OrZero(OptionalHeaderOffset()); }

    // Entry i of the optional header's data directory. An entry at or past
    // NumberOfRvaAndSizes is absent (RVA 0, size 0): the bytes at its position belong to
    // whatever follows the shorter directory, usually the section table.
    DataDirectoryEntry DataDirectory(unsigned index) const {
        DataDirectoryEntry e;
        if (index >= NumberOfRvaAndSizes()) return e;
        if (const auto* d =
                file_.At<IMAGE_DATA_DIRECTORY>(ntOffset_ + W::kDataDirectoryOffset + 8ull * index)) {
            e.VirtualAddress = d->VirtualAddress;
            e.Size = d->Size;
        }
        return e;
    }

    // Inside the 248 bytes that PrintImage checks, for both widths.
    uint32_t NumberOfRvaAndSizes() const {
        const auto* n = file_.At<le32>(OptionalHeaderOffset() +
                                       offsetof(typename W::OptionalHeader, NumberOfRvaAndSizes));
        return n ? n->value() : 0;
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
    uint32_t ImageBase32() const {
        if constexpr (W::kIsPe32Plus) {
            const auto* v = file_.At<le32>(OptionalHeaderOffset() + 24);
            return v ? v->value() : 0;
        } else {
            const auto* v = file_.At<le32>(OptionalHeaderOffset() + 28);
            return v ? v->value() : 0;
        }
    }

private:
    ByteView file_;
    uint64_t ntOffset_;
    std::span<const IMAGE_SECTION_HEADER> sections_;  // the headers inside the file, read once
    std::shared_ptr<const SectionIndex> sectionIndex_;
};

// Instantiates a routine template for both widths: use in the routine's .cpp file.
#define TARSEL_FOR_BOTH_WIDTHS(DECLARE) \
    DECLARE(Pe32)                       \
    DECLARE(Pe64)

}  // namespace tarsel
