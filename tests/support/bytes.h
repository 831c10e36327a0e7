// A growable little-endian byte buffer for assembling test inputs field by field.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::test {

// Appending calls return the buffer, so a structure can be written as one chain in field order.
// The Put calls write at a fixed offset and return nothing. Growing may move the storage, so
// pointers, spans and references taken earlier are not valid afterwards.
class Bytes {
public:
    Bytes() = default;
    Bytes(std::initializer_list<uint8_t> init) : data_(init) {}

    size_t size() const { return data_.size(); }
    const std::vector<uint8_t>& vec() const { return data_; }
    std::vector<uint8_t>& vec() { return data_; }
    uint8_t* data() { return data_.data(); }
    std::span<const uint8_t> span() const { return data_; }

    // Appending.
    Bytes& U8(uint8_t v) {
        data_.push_back(v);
        return *this;
    }
    // The wider writers are built on U8, so the byte order does not depend on the host:
    // U32(0x12345678) gives 78 56 34 12, and BE32 gives 12 34 56 78.
    Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
    Bytes& BE32(uint32_t v) { return U8(v >> 24).U8((v >> 16) & 0xFF).U8((v >> 8) & 0xFF).U8(v & 0xFF); }
    // The characters, then a NUL unless `nul` is false.
    Bytes& Str(std::string_view s, bool nul = true) {
        data_.insert(data_.end(), s.begin(), s.end());
        if (nul) data_.push_back(0);
        return *this;
    }
    // Exactly `width` bytes: the text, then `fill`.
    Bytes& Field(std::string_view s, size_t width, char fill = ' ') {
        // Longer text is cut to `width`, and text that fills it gets no terminator.
        for (size_t i = 0; i < width; ++i) data_.push_back(i < s.size() ? s[i] : fill);
        return *this;
    }
    // UTF-16LE code units, no terminator.
    Bytes& Utf16(std::u16string_view s) {
        // Units are stored unchecked, so unpaired surrogates reach the code under test unchanged.
        for (char16_t c : s) U16(static_cast<uint16_t>(c));
        return *this;
    }
    Bytes& Append(std::span<const uint8_t> b) {
        // `b` must not view this same buffer, since inserting may move the bytes being read.
        data_.insert(data_.end(), b.begin(), b.end());
        return *this;
    }
    Bytes& Append(const Bytes& b) { return Append(b.span()); }
    Bytes& Zeros(size_t n) {
        data_.insert(data_.end(), n, 0);
        return *this;
    }
    // Pads with zeros to a multiple of `alignment`.
    Bytes& Align(size_t alignment) {
        while (data_.size() % alignment) data_.push_back(0);
        return *this;
    }

    // Writing at an offset, growing the buffer as needed.
    void Put8(size_t off, uint8_t v) {
        // A gap between the old end and `off` is filled with zeros; later bytes stay as they are.
        Grow(off + 1);
        data_[off] = v;
    }
    void Put16(size_t off, uint16_t v) {
        Put8(off, v & 0xFF);
        Put8(off + 1, v >> 8);
    }
    void Put32(size_t off, uint32_t v) {
        Put16(off, v & 0xFFFF);
        Put16(off + 2, v >> 16);
    }
    void Put64(size_t off, uint64_t v) {
        Put32(off, static_cast<uint32_t>(v));
        Put32(off + 4, static_cast<uint32_t>(v >> 32));
    }
    void PutBytes(size_t off, std::span<const uint8_t> b) {
        Grow(off + b.size());
        // memcpy must not be given a null pointer even for zero bytes, and an empty span may hold
        // one. The buffer has still grown to `off`.
        if (!b.empty()) std::memcpy(data_.data() + off, b.data(), b.size());
    }
    void PutStr(size_t off, std::string_view s, bool nul = true) {
        PutBytes(off, {reinterpret_cast<const uint8_t*>(s.data()), s.size()});
        if (nul) Put8(off + s.size(), 0);
    }
    // Does not shrink the buffer, so it also serves to pad up to a known offset.
    void Grow(size_t n) {
        if (data_.size() < n) data_.resize(n, 0);
    }
    // A size beyond the end extends the buffer with zeros.
    void Truncate(size_t n) { data_.resize(n); }

    // Unlike Put8 this does not grow the buffer, so `i` has to be below size().
    uint8_t& operator[](size_t i) { return data_[i]; }

private:
    std::vector<uint8_t> data_;
};

}  // namespace tarsel::test
