// The two image widths (PE32 and PE32+) as traits types, and the image they describe.
//
// Width-dependent routines are templates on a traits type and are instantiated for both;
// PrintImage chooses one from the optional header's Magic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_view.h"
#include "common/image_view.h"
#include "common/pe_format.h"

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

// A validated image of width W. PrintImage guarantees that the first 248 bytes from the NT
// headers lie inside the file, so the signature, the file header and the PE32 optional
// header can always be read; the larger PE32+ optional header may run past the end, and
// each field read says so.
template <class W>
class PeImage : public ImageView {
public:
    using Width = W;

    PeImage(ByteView file, uint64_t ntOffset)
        : ImageView(file, ntOffset, W::kDataDirectoryOffset, ImageBase32At(file, ntOffset)) {}

private:
    // The low 32 bits of ImageBase (PE32+ stores 64 bits at offset 24, PE32 32 bits at 28).
    static uint32_t ImageBase32At(ByteView file, uint64_t ntOffset) {
        const auto* v = file.At<le32>(ntOffset + 24 + (W::kIsPe32Plus ? 24 : 28));
        return v ? v->value() : 0;
    }
};

// Instantiates a routine template for both widths: use in the routine's .cpp file.
#define TARSEL_FOR_BOTH_WIDTHS(DECLARE) \
    DECLARE(Pe32)                       \
    DECLARE(Pe64)

}  // namespace tarsel
