// Text from resources as the details show it: UTF-8, with the report's escapes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/le_types.h"

namespace tarsel {

// Appends UTF-8 text with tab, line feed and carriage return as "\t", "\n" and "\r", and
// every other control character in the escaped form of the output helpers.
void AppendEscapedText(std::string& out, std::string_view utf8);

// UTF-16 code units, converted and escaped the same way.
void AppendEscapedText(std::string& out, std::span<const le16> units);

}  // namespace tarsel
