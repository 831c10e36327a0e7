// Fixed-layout structures that a data directory entry locates (the TLS directory, the load
// configuration): where each field lies in either image width, and its value when it lies
// wholly inside the file.
#pragma once

#include <cstdint>
#include <optional>

#include "common/byte_view.h"
#include "common/rva_lookup.h"

namespace tarsel {

// Where a field lies: its offset and width in the PE32 and in the PE32+ layout.
struct FieldPlace {
    uint16_t offset32;
    uint8_t size32;  // 1 to 8
    uint16_t offset64;
    uint8_t size64;

    constexpr uint16_t Offset(bool pe32plus) const { return pe32plus ? offset64 : offset32; }
    constexpr uint8_t Size(bool pe32plus) const { return pe32plus ? size64 : size32; }
    constexpr uint32_t End(bool pe32plus) const {
        return uint32_t{Offset(pe32plus)} + Size(pe32plus);
    }
};

// The little-endian value of the `size` bytes (1 to 8) at `offset`: none unless they lie
// wholly inside the file.
inline std::optional<uint64_t> ReadLittleEndian(ByteView file, uint64_t offset, unsigned size) {
    // The offset may pass the end of the file: Bytes clips it, and a short span is refused.
    auto bytes = file.Bytes(offset, size);
    if (bytes.size() != size) return std::nullopt;
    uint64_t v = 0;
    for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
    return v;
}

// The file offset of the structure that data directory entry `index` locates. Only the
// entry's RVA counts (a size of 0 does not hide the structure): none when it is 0 or lies
// in no section.
inline std::optional<uint64_t> DirectoryOffset(const ImageView& image, unsigned index) {
    uint32_t rva = image.DataDirectory(index).VirtualAddress;
    if (rva == 0) return std::nullopt;
    return RvaToPointer(rva, image);
}

}  // namespace tarsel
