// Parsing of the printf conversions that FormatSubset handles.
#include "report/printf_subset.h"

namespace tarsel {
namespace printf_subset {
namespace {

// A width or precision of digits; -2 for '*'.
const char* Number(const char* p, int& value) {
    if (*p == '*') {
        value = -2;
        return p + 1;
    }
    int v = 0;
    while (*p >= '0' && *p <= '9') {
        // Testing before the multiplication keeps v far from int overflow: the largest result is
        // 100000 * 10 + 9 = 1000009, and one more digit refuses the format.
        if (v > 100000) return nullptr;  // no report asks for such a width
        v = v * 10 + (*p++ - '0');
    }
    value = v;
    return p;
}

}  // namespace

// Only sets the fields it finds, so `c` must arrive freshly constructed. FormatSubset uses the
// result without a null check and relies on IsSubsetFormat having accepted the format.
const char* Parse(const char* p, Conversion& c) {
    for (;; ++p) {
        if (*p == '-') {
            c.left = true;
        } else if (*p == '0') {
            c.zero = true;
        } else {
            break;
        }
    }
    // Leading zeros are already taken as flags: "%08x" gives zero = true and width 8.
    if (*p == '*' || (*p >= '1' && *p <= '9')) {
        p = Number(p, c.width);
        if (!p) return nullptr;
    }
    if (*p == '.') {
        // A point without digits gives precision 0, not -1, so "%.x" prints nothing for a zero
        // value.
        p = Number(p + 1, c.precision);
        if (!p) return nullptr;
    }
    switch (*p) {
        case 'h':
            ++p;
            c.length = 'h';
            if (*p == 'h') {
                ++p;
                c.length = 'H';
            }
            break;
        case 'l':
            ++p;
            c.length = 'l';
            if (*p == 'l') {
                ++p;
                c.length = 'L';
            }
            break;
        case 'z':
        case 'j':
            c.length = *p++;
            break;
        default:
            break;
    }
    // In a format that ends inside a conversion this is the terminator, which the default case
    // refuses, so nothing past it is read.
    c.type = *p;
    switch (c.type) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
            return p + 1;
        case 's':
            return c.length == 0 ? p + 1 : nullptr;
        case 'c':
            return c.length == 0 && c.precision == -1 ? p + 1 : nullptr;
        case '%':
            return !c.left && !c.zero && c.width == 0 && c.precision == -1 && c.length == 0
                       ? p + 1
                       : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace printf_subset

bool IsSubsetFormat(const char* format) {
    // Searching on from the end of each conversion keeps the second '%' of "%%" from starting
    // another.
    for (const char* p = std::strchr(format, '%'); p; p = std::strchr(p, '%')) {
        printf_subset::Conversion c;
        p = printf_subset::Parse(p + 1, c);
        if (!p) return false;
    }
    return true;
}

}  // namespace tarsel
