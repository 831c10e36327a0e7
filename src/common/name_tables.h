// Tables of flag and enumeration names, and the two walks over them.
#pragma once

#include <cstdint>
#include <span>

namespace tarsel {

struct NamedValue {
    uint32_t value;
    const char* name;
};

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

// The name at index `value` of a dense table, or `fallback` past its end.
inline const char* NameAt(std::span<const char* const> table, uint32_t value,
                          const char* fallback) {
    return value < table.size() ? table[value] : fallback;
}

}  // namespace tarsel
