// The fields of IMAGE_LOAD_CONFIG_DIRECTORY32/64 after EditList, as the published layout
// places them in each width, and a reader that takes a field only when it lies wholly
// inside the directory's own Size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/byte_view.h"
#include "image/image_width.h"

namespace tarsel {

struct LoadConfigField {
    const char* name;   // the published field name
    uint16_t offset32;  // in IMAGE_LOAD_CONFIG_DIRECTORY32
    uint8_t size32;
    uint16_t offset64;  // in IMAGE_LOAD_CONFIG_DIRECTORY64
    uint8_t size64;
};

// In published order; the CodeIntegrity structure by its four members.
std::span<const LoadConfigField> LaterLoadConfigFields();

// The load configuration of an image as far as its Size and the file hold it.
class LoadConfigReader {
  public:
    // Located through data directory entry 10; absent when its RVA is 0 or in no section.
    template <class W>
    static std::optional<LoadConfigReader> Locate(const PeImage<W>& image);

    LoadConfigReader(ByteView file, uint64_t offset, bool pe32plus);

    // The directory's own Size, when its four bytes lie in the file.
    std::optional<uint32_t> Size() const;
    uint64_t Offset() const { return offset_; }

    uint16_t FieldOffset(const LoadConfigField& f) const {
        return pe32plus_ ? f.offset64 : f.offset32;
    }
    uint8_t FieldSize(const LoadConfigField& f) const { return pe32plus_ ? f.size64 : f.size32; }
    // True when the field lies wholly inside Size (whether or not the file holds it).
    bool InsideSize(const LoadConfigField& f) const;
    // The field's value: none when it lies beyond Size or beyond the end of the file.
    std::optional<uint64_t> Value(const LoadConfigField& f) const;
    // The value of the named field (one of LaterLoadConfigFields), as Value gives it.
    std::optional<uint64_t> Value(const char* name) const;

  private:
    ByteView file_;
    uint64_t offset_;
    bool pe32plus_;
};

}  // namespace tarsel
