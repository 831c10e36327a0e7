// The bounds-checked view over file bytes: every read of file data goes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace tarsel {

// A string read from the file: the bytes up to the first NUL, or up to the end of the view
// when no NUL follows. `found` is false when the start offset itself lies outside the view.
struct FileString {
    const char* data = nullptr;
    size_t length = 0;
    bool terminated = false;
    bool found = false;

    std::string_view view() const { return {data, length}; }
};

// A fixed-size text field of a structure (a section name, an archive header field): the
// characters up to the first NUL or up to `size`, whichever comes first.
inline FileString FixedString(const void* field, size_t size) {
    FileString s;
    s.found = true;
    s.data = static_cast<const char*>(field);
    const void* nul = std::memchr(s.data, 0, size);
    s.length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - s.data) : size;
    s.terminated = nul != nullptr;
    return s;
}

// A read-only window of bytes: a whole mapped file, or one archive member inside it.
// All offsets are relative to the window's first byte; every test is made in 64-bit
// arithmetic that cannot wrap, before any address is formed.
class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    const uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // True when the n bytes at offset lie wholly inside the view.
    bool Contains(uint64_t offset, uint64_t n) const {
        return offset <= size_ && n <= size_ - offset;
    }

    // The structure at offset, or null when it does not fit.
    template <class T>
    const T* At(uint64_t offset) const {
        static_assert(alignof(T) == 1, "file structures must have alignment 1");
        return Contains(offset, sizeof(T)) ? reinterpret_cast<const T*>(data_ + offset)
                                           : nullptr;
    }

    // A structure of which only the first `prefix` bytes need to lie inside the view: the
    // caller reads no field beyond them. Null when they do not fit.
    template <class T>
    const T* AtPrefix(uint64_t offset, uint64_t prefix) const {
        static_assert(alignof(T) == 1, "file structures must have alignment 1");
        return Contains(offset, prefix) ? reinterpret_cast<const T*>(data_ + offset) : nullptr;
    }

    // Up to `count` consecutive structures at offset, clipped to what fits in the view.
    // A caller compares the size of the result with `count` to see a truncated table.
    template <class T>
    std::span<const T> Span(uint64_t offset, uint64_t count) const {
        static_assert(alignof(T) == 1, "file structures must have alignment 1");
        if (offset > size_) return {};
        uint64_t fits = (size_ - offset) / sizeof(T);
        if (count > fits) count = fits;
        return {reinterpret_cast<const T*>(data_ + offset), static_cast<size_t>(count)};
    }

    // The bytes at offset, clipped to the view (so possibly fewer than n).
    std::span<const uint8_t> Bytes(uint64_t offset, uint64_t n) const {
        if (offset > size_) return {};
        if (n > size_ - offset) n = size_ - offset;
        return {data_ + offset, static_cast<size_t>(n)};
    }

    // A sub-view of n bytes at offset, clipped to this view.
    ByteView Sub(uint64_t offset, uint64_t n) const {
        auto b = Bytes(offset, n);
        return {b.data(), b.size()};
    }

    // A sub-view from offset to the end of this view.
    ByteView From(uint64_t offset) const { return Sub(offset, UINT64_MAX); }

    // The NUL-terminated string at offset, stopping at the end of the view, or after
    // `maxLength` bytes for a caller that needs only the start of the string (then a longer
    // string comes back unterminated, `maxLength` bytes long).
    FileString CString(uint64_t offset, uint64_t maxLength = UINT64_MAX) const {
        FileString s;
        if (offset >= size_) return s;
        s.found = true;
        s.data = reinterpret_cast<const char*>(data_ + offset);
        uint64_t scan = size_ - offset < maxLength ? size_ - offset : maxLength;
        const void* nul = std::memchr(s.data, 0, static_cast<size_t>(scan));
        if (nul) {
            s.length = static_cast<size_t>(static_cast<const char*>(nul) - s.data);
            s.terminated = true;
        } else {
            s.length = static_cast<size_t>(scan);
        }
        return s;
    }

    // Offset of a pointer that lies inside this view (for callers holding a structure
    // pointer that came from this view).
    uint64_t OffsetOf(const void* p) const {
        return static_cast<uint64_t>(static_cast<const uint8_t*>(p) - data_);
    }

    // A little-endian 16-bit value at offset, or 0 for bytes beyond the end: the file-kind
    // tests compare a short file as if zero bytes followed it.
    uint16_t U16OrZero(uint64_t offset) const {
        uint16_t lo = offset < size_ ? data_[offset] : 0;
        uint16_t hi = offset < size_ && offset + 1 < size_ ? data_[offset + 1] : 0;
        return static_cast<uint16_t>(lo | (hi << 8));
    }

private:
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
};

}  // namespace tarsel
