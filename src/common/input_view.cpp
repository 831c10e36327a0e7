// The current file's view.
#include "common/input_view.h"

namespace tarsel {

InputViewRecord InputView;

}  // namespace tarsel
