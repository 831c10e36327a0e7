// The state that belongs to the file being dumped, and its reset between files.
#include "coff/symbol_table.h"
#include "common/debug_directory.h"
#include "common/input_view.h"
#include "resources/resources.h"

namespace tarsel {

InputViewRecord InputView;

void ResetPerFileState() {
    ClearDebugDataPointers();
    fileSymbolTable = nullptr;
    ClearResourceDetailRefs();
}

}  // namespace tarsel
