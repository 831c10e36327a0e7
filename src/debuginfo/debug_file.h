// Separate debug files (signature "DI").
#pragma once

#include "common/byte_view.h"
#include "report/report.h"

namespace tarsel {

void PrintDebugFile(Report& out, ByteView file);

}  // namespace tarsel
