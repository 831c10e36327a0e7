// Reading the little-endian words, double words and zero-terminated UTF-16 strings of a
// resource's bytes at increasing offsets, never past the end of its view.
#pragma once

#include <cstdint>
#include <string>

#include "common/byte_view.h"
#include "common/le_types.h"
#include "resources/resource_names.h"

namespace tarsel {

// The next multiple of 4 from `v` on: resource structures start on 32-bit boundaries.
constexpr uint64_t Align4(uint64_t v) {
    return (v + 3) & ~uint64_t{3};
}

class ResourceReader {
public:
    ResourceReader(ByteView data, uint64_t pos) : data_(data), pos_(pos) {}

    uint64_t pos() const { return pos_; }
    void MoveTo(uint64_t pos) { pos_ = pos; }
    // The next multiple of 4 of the offset in the view.
    void AlignTo4() { pos_ = Align4(pos_); }

    // The next value; false, without moving, when it does not fit in the view.
    bool Word(uint16_t& w) { return Next<le16>(w); }
    bool Dword(uint32_t& d) { return Next<le32>(d); }

    // The code units up to the next zero unit, which is passed over; false when no zero
    // follows inside the view (then every unit up to the end is taken).
    bool Units(std::span<const le16>& units) {
        auto rest = data_.Span<le16>(pos_, UINT64_MAX);
        size_t n = 0;
        while (n < rest.size() && rest[n] != 0) ++n;
        units = rest.first(n);
        bool terminated = n < rest.size();
        pos_ += 2 * uint64_t{n} + (terminated ? 2 : 0);
        if (!terminated) pos_ = data_.size();
        return terminated;
    }

    // The zero-terminated string at the position, as UTF-8 appended to `out`.
    bool String(std::string& out) {
        std::span<const le16> units;
        bool terminated = Units(units);
        AppendUtf8(out, units);
        return terminated;
    }

private:
    template <class T, class V>
    bool Next(V& v) {
        const T* p = data_.At<T>(pos_);
        if (!p) return false;
        v = *p;
        pos_ += sizeof(T);
        return true;
    }

    ByteView data_;
    uint64_t pos_;
};

}  // namespace tarsel
