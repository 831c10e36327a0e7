// With --modern: the extended dialog template (DLGTEMPLATEEX) and its controls.
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "report/report.h"

namespace tarsel {

// Reports the body of the extended template at `start` of the file, in the layout of the
// classic one with its help IDs and font details added; returns the offset where it ends.
uint64_t PrintExTemplateBody(Report& out, ByteView file, uint64_t start);

}  // namespace tarsel
