// Tables of flag and enumeration names, and the two walks over them.
#pragma once

#include <cstdint>
#include <span>

#include "common/output.h"
#include "report/named_value.h"

namespace tarsel {


// A table of names that holds for one machine type.
struct MachineNamedValues {
    uint16_t machine;
    std::span<const NamedValue> names;
};

// The names of the row for `machine`, or an empty table.
inline std::span<const NamedValue> NamesForMachine(std::span<const MachineNamedValues> rows,
                                                   uint16_t machine) {
    for (const auto& row : rows) {
        if (row.machine == machine) return row.names;
    }
    return {};
}

// The name of the first entry whose value equals `value`, or `fallback`.
inline const char* NameOf(std::span<const NamedValue> table, uint32_t value,
                          const char* fallback) {
    for (const auto& e : table) {
        if (e.value == value) return e.name;
    }
    return fallback;
}

// Calls f(name) for every entry whose bits meet `flags`, in table order.
template <class F>
void ForEachSetFlag(std::span<const NamedValue> table, uint32_t flags, F&& f) {
    for (const auto& e : table) {
        if (e.value & flags) f(e.name);
    }
}

// The text of a set bit that no entry names: "0x" and `digits` hexadecimal digits.
struct UnnamedBitText {
    char text[16];
    UnnamedBitText(uint32_t bit, int digits) { FormatTo(text, sizeof text, "0x%0*X", digits, bit); }
};

// Calls f(name) for every entry whose bits meet `flags`, in table order, then once for each
// set bit that no entry names (bits of `ignored` aside), in ascending order, with the bit
// as "0x" and `digits` hexadecimal digits.
template <class F>
void ForEachSetFlagOrBit(std::span<const NamedValue> table, uint32_t flags, int digits, F&& f,
                         uint32_t ignored = 0) {
    uint32_t named = 0;
    for (const auto& e : table) {
        if (e.value & flags) f(e.name);
        named |= e.value;
    }
    uint32_t rest = flags & ~named & ~ignored;
    for (uint32_t bit = 1; rest != 0; bit <<= 1) {
        if (!(rest & bit)) continue;
        rest &= ~bit;
        f(static_cast<const char*>(UnnamedBitText(bit, digits).text));
    }
}

// The same calls in ascending bit order: named and unnamed bits interleave, each entry at
// the lowest bit of its value (entries of one lowest bit in table order).
template <class F>
void ForEachSetFlagOrBitInBitOrder(std::span<const NamedValue> table, uint32_t flags,
                                   int digits, F&& f, uint32_t ignored = 0) {
    uint32_t named = 0;
    for (const auto& e : table) named |= e.value;
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        for (const auto& e : table) {
            if ((e.value & flags) && (e.value & (~e.value + 1)) == bit) f(e.name);
        }
        if (flags & bit & ~named & ~ignored) {
            f(static_cast<const char*>(UnnamedBitText(bit, digits).text));
        }
    }
}

// The name at index `value` of a dense table, or `fallback` past its end.
inline const char* NameAt(std::span<const char* const> table, uint32_t value,
                          const char* fallback) {
    return value < table.size() ? table[value] : fallback;
}

}  // namespace tarsel
