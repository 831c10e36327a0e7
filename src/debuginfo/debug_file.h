// Separate debug files (signature "DI").
#pragma once

#include "common/byte_view.h"

namespace tarsel {

void PrintDebugFile(ByteView file);

}  // namespace tarsel
