// The report for one PE32 or PE32+ image.
#pragma once

#include "report/report.h"
#include "common/byte_view.h"

namespace tarsel {

// Validates the NT headers, chooses the width and prints the whole image report.
void PrintImage(Report& out, ByteView file);

}  // namespace tarsel
