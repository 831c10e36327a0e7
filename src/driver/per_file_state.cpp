// The reset of the state that belongs to the file being dumped, between files.
#include "driver/per_file_state.h"

#include "coff/symbol_table.h"
#include "debuginfo/debug_directory.h"
#include "resources/resources.h"

namespace tarsel {

void ResetPerFileState() {
}

}  // namespace tarsel
