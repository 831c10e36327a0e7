// Separate debug files (signature "DI").
#pragma once

#include "report/report.h"
#include "common/byte_view.h"

namespace tarsel {

void PrintDebugFile(Report& out, ByteView file);

}  // namespace tarsel
