// A formatter for the printf conversions the report uses, byte for byte what the C library
// would print, several times faster than vsnprintf on the short lines of a listing.
//
// It handles the flags '-' and '0', a width and a precision (digits or '*'), the length
// modifiers hh, h, l, ll, z and j, and the conversions d, i, u, x, X, s, c and %. A format
// holding anything else is refused by IsSubsetFormat before any argument is taken, and the
// caller hands it to vsnprintf instead.
#pragma once

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarsel {

// True when every conversion of `format` is one FormatSubset handles.
bool IsSubsetFormat(const char* format);

namespace printf_subset {

struct Conversion {
    bool left = false;  // '-'
    bool zero = false;  // '0'
    int width = 0;
    int precision = -1;  // -1: none
    int length = 0;      // 0, 'H' (hh), 'h', 'l', 'L' (ll), 'z', 'j'
    char type = 0;
};

// Parses the conversion after a '%' (p points past it); returns the position after it, or
// null when it is not in the subset. Widths and precisions given as '*' are marked -2 and
// taken from the arguments by the caller.
const char* Parse(const char* p, Conversion& c);

// The digits of v in base 10 or 16 (upper or lower case), written backwards from `end`;
// returns where they begin.
inline char* DecimalDigits(uint64_t v, char* end) {
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}
inline char* HexDigits(uint64_t v, bool upper, char* end) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    do {
        *--end = set[v & 15];
        v >>= 4;
    } while (v != 0);
    return end;
}

}  // namespace printf_subset

// Formats `format` (which IsSubsetFormat accepted) with `args` into `out`, which provides
// Put(const char*, size_t) and Repeat(char, size_t).
template <class Out>
void FormatSubset(Out& out, const char* format, va_list args) {
    using printf_subset::Conversion;
    const char* p = format;
    while (*p) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            out.Put(p, std::strlen(p));
            return;
        }
        if (percent != p) out.Put(p, static_cast<size_t>(percent - p));
        Conversion c;
        p = printf_subset::Parse(percent + 1, c);
        if (c.width == -2) {
            int w = va_arg(args, int);
            if (w < 0) {
                c.left = true;
                w = w == INT_MIN ? INT_MAX : -w;
            }
            c.width = w;
        }
        if (c.precision == -2) {
            int v = va_arg(args, int);
            c.precision = v < 0 ? -1 : v;
        }
        auto pad = [&](size_t used) {
            if (static_cast<size_t>(c.width) > used) out.Repeat(' ', c.width - used);
        };
        switch (c.type) {
            case '%':
                out.Put("%", 1);
                break;
            case 'c': {
                char ch = static_cast<char>(va_arg(args, int));
                if (!c.left) pad(1);
                out.Put(&ch, 1);
                if (c.left) pad(1);
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                if (!s) s = (c.precision < 0 || c.precision >= 6) ? "(null)" : "";
                size_t n = c.precision < 0 ? std::strlen(s)
                                           : strnlen(s, static_cast<size_t>(c.precision));
                if (!c.left) pad(n);
                out.Put(s, n);
                if (c.left) pad(n);
                break;
            }
            default: {  // d i u x X
                bool isSigned = c.type == 'd' || c.type == 'i';
                uint64_t magnitude = 0;
                bool negative = false;
                if (isSigned) {
                    int64_t v;
                    switch (c.length) {
                        case 'H': v = static_cast<signed char>(va_arg(args, int)); break;
                        case 'h': v = static_cast<short>(va_arg(args, int)); break;
                        case 'l': v = va_arg(args, long); break;
                        case 'L': v = va_arg(args, long long); break;
                        case 'z': v = va_arg(args, ptrdiff_t); break;
                        case 'j': v = va_arg(args, intmax_t); break;
                        default: v = va_arg(args, int); break;
                    }
                    negative = v < 0;
                    magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                } else {
                    switch (c.length) {
                        case 'H':
                            magnitude = static_cast<unsigned char>(va_arg(args, unsigned));
                            break;
                        case 'h':
                            magnitude = static_cast<unsigned short>(va_arg(args, unsigned));
                            break;
                        case 'l': magnitude = va_arg(args, unsigned long); break;
                        case 'L': magnitude = va_arg(args, unsigned long long); break;
                        case 'z': magnitude = va_arg(args, size_t); break;
                        case 'j': magnitude = va_arg(args, uintmax_t); break;
                        default: magnitude = va_arg(args, unsigned); break;
                    }
                }
                char digits[24];
                char* end = digits + sizeof digits;
                char* begin = c.type == 'x' || c.type == 'X'
                                  ? printf_subset::HexDigits(magnitude, c.type == 'X', end)
                                  : printf_subset::DecimalDigits(magnitude, end);
                size_t n = static_cast<size_t>(end - begin);
                if (c.precision == 0 && magnitude == 0) n = 0;  // "%.0u" of 0 prints nothing
                size_t zeros = c.precision > 0 && static_cast<size_t>(c.precision) > n
                                   ? static_cast<size_t>(c.precision) - n
                                   : 0;
                size_t used = n + zeros + (negative ? 1 : 0);
                if (c.zero && !c.left && c.precision < 0 && static_cast<size_t>(c.width) > used) {
                    zeros += c.width - used;
                    used = c.width;
                }
                if (!c.left) pad(used);
                if (negative) out.Put("-", 1);
                if (zeros) out.Repeat('0', zeros);
                out.Put(end - n, n);
                if (c.left) pad(used);
                break;
            }
        }
    }
}

}  // namespace tarsel
