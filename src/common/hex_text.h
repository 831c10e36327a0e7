// Bytes as hexadecimal text, two digits a byte (digests, serial numbers, GUID parts).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarsel {

inline std::string HexText(std::span<const uint8_t> bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    s.reserve(2 * bytes.size());
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

inline std::string LowerHex(std::span<const uint8_t> bytes) { return HexText(bytes, false); }
inline std::string UpperHex(const unsigned char* p, size_t n) { return HexText({p, n}, true); }

}  // namespace tarsel
