// Names of functions imported by ordinal, for the DLLs whose ordinals the import hash
// resolves.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "report/named_value.h"

namespace tarsel {

// The name of the function at `ordinal` of the DLL named `lowerDllName` (lower case, with
// its extension: "ws2_32.dll", "wsock32.dll", "oleaut32.dll"), or null when the table does
// not name it or the DLL is not one of those.
const char* OrdinalImportName(std::string_view lowerDllName, uint32_t ordinal);

// The whole table for such a DLL, in ascending order of ordinal; empty for any other.
std::span<const NamedValue> OrdinalNameTable(std::string_view lowerDllName);

}  // namespace tarsel
