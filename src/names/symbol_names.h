// Symbol names as the report shows them: demangled or undecorated, or as stored.
#pragma once

#include "common/byte_view.h"

namespace tarsel {

// True when the name does not begin with "?" and holds only A-Z, a-z, 0-9, "_", "." and
// "$" (an empty name counts as plain).
bool IsPlainIdentifier(const char* name);

// The text to print for a raw, NUL-terminated name. Valid until the next call.
const char* PresentSymbolName(const char* name);

// PresentSymbolName of a name read from the file, made safe for the terminal; a name that
// could not be located gives "(null)".
const char* ShownSymbolName(const FileString& name);

}  // namespace tarsel
