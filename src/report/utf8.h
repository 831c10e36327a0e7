// Recognising UTF-8 in text taken from a file.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarsel {

// The length of the well-formed UTF-8 sequence that starts at text[at] (1 for an ASCII
// byte), or 0 when the bytes there are not one: a stray continuation byte, a lead byte
// without its continuations, an overlong form, a surrogate or a value past U+10FFFF.
inline size_t Utf8SequenceLength(std::string_view text, size_t at) {
    auto byte = [&](size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    auto continuation = [&](size_t k, unsigned low, unsigned high) {
        unsigned c = byte(k);
        return at + k < text.size() && c >= low && c <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        unsigned low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        unsigned high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        return continuation(1, low, high) && continuation(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        unsigned high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
        return continuation(1, low, high) && continuation(2, 0x80, 0xBF) &&
                       continuation(3, 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

// True for the two-byte encodings of U+0080 to U+009F, the C1 control characters.
inline bool IsEncodedC1Control(std::string_view text, size_t at, size_t length) {
    return length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

}  // namespace tarsel
