// Placeholder until this block is built: prints nothing.
#include "driver/symbol_names.h"
#include "common/output.h"

namespace tarsel {

bool IsPlainIdentifier(const char*) { return false; }
const char* PresentSymbolName(const char* name) { return name; }
const char* ShownSymbolName(const FileString& name) { return Shown(name); }

}  // namespace tarsel
