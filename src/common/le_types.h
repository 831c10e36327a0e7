// Little-endian integer fields of alignment 1, for reading file structures in place.
#pragma once

#include <cstdint>

namespace tarsel {

// Each type holds the bytes as the file stores them and converts on read, so a structure
// declared with these fields can be overlaid on any byte of the mapped file, on any host.
struct le16 {
    uint8_t b[2];
    constexpr uint16_t value() const { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
    constexpr operator uint16_t() const { return value(); }
};

struct le32 {
    uint8_t b[4];
    constexpr uint32_t value() const {
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    constexpr operator uint32_t() const { return value(); }
};

struct le64 {
    uint8_t b[8];
    constexpr uint64_t value() const {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
        return v;
    }
    constexpr operator uint64_t() const { return value(); }
};

// Big-endian 32-bit field: the counts and offsets of an archive's first linker member.
struct be32 {
    uint8_t b[4];
    constexpr uint32_t value() const {
        return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
               (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
    }
    constexpr operator uint32_t() const { return value(); }
};

static_assert(sizeof(le16) == 2 && alignof(le16) == 1);
static_assert(sizeof(le32) == 4 && alignof(le32) == 1);
static_assert(sizeof(le64) == 8 && alignof(le64) == 1);
static_assert(sizeof(be32) == 4 && alignof(be32) == 1);

}  // namespace tarsel
