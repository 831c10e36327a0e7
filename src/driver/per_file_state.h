// The reset of the state that belongs to the file being dumped.
#pragma once

namespace tarsel {

// Clears every piece of per-file state (debug data pointers, the file's symbol table, the
// resource detail references). Called before and after each file's dump.
void ResetPerFileState();

}  // namespace tarsel
