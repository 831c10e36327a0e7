// printf-style formatting shared by every layer: the format attribute, the label column of
// header blocks, and formatting into a caller's buffer (which writes nothing to the report).
#pragma once

#include <cinttypes>
#include <cstddef>

#define TARSEL_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

namespace tarsel {

// The label column of header blocks: "  %-*s" with this width.
constexpr int kLabelWidth = 30;

// What a name prints as when it cannot be located in the file.
constexpr const char* kNullText = "(null)";

// Formats into a caller's buffer, always terminated; returns the length written.
size_t FormatTo(char* buffer, size_t capacity, const char* format, ...) TARSEL_PRINTF(3, 4);

}  // namespace tarsel
