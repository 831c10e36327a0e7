// A fixed-layout structure of which only a prefix may lie inside the file.
//
// The TLS directory, the load configuration and the .NET runtime header are printed one
// field per line. When the structure runs into the end of the file, the printer asks for
// each field before its line; the first field that does not fit prints the truncation note
// once, and every later field is refused, so the block ends with the lines that fit and
// the note.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/byte_view.h"
#include "common/output.h"
#include "common/rva_lookup.h"

namespace tarsel {

template <class T>
class PartialBlock {
public:
    PartialBlock(ByteView file, uint64_t offset) {
        if (offset < file.size()) {
            available_ = std::min<uint64_t>(file.size() - offset, sizeof(T));
            block_ = file.AtPrefix<T>(offset, available_);
        }
    }

    // True when `member` lies wholly inside the file and no earlier field was refused.
    template <class F>
    bool Fits(F T::*member) {
        if (truncated_) return false;
        const T probe{};
        auto start = reinterpret_cast<const uint8_t*>(&(probe.*member)) -
                     reinterpret_cast<const uint8_t*>(&probe);
        if (block_ && static_cast<uint64_t>(start) + sizeof(F) <= available_) return true;
        truncated_ = true;
        PrintTruncated();
        return false;
    }

    // Valid only for a field that Fits accepted.
    const T* operator->() const { return block_; }
    const T& operator*() const { return *block_; }

private:
    const T* block_ = nullptr;
    uint64_t available_ = 0;
    bool truncated_ = false;
};

// Opens the block that data directory entry `index` locates. Only the entry's RVA counts (a
// size of 0 does not hide the block): when it is 0 or lies in no section, nothing is
// printed and there is no block; otherwise `heading` is printed and the block returned.
template <class T>
std::optional<PartialBlock<T>> OpenDirectoryBlock(const ImageView& image, unsigned index,
                                                  const char* heading) {
    uint32_t rva = image.DataDirectory(index).VirtualAddress;
    if (rva == 0) return std::nullopt;
    auto offset = RvaToPointer(rva, image);
    if (!offset) return std::nullopt;
    PrintText(heading);
    return PartialBlock<T>(image.File(), *offset);
}

}  // namespace tarsel
