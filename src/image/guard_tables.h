// The tables the load configuration points at, listed with -P under --modern: the SafeSEH
// handlers (PE32), the guard CF functions, the long-jump targets and the EH-continuation
// targets, each an array of RVAs with the function name the image gives each.
#pragma once

#include "image/image_width.h"
#include "image/load_config_layout.h"
#include "report/report.h"

namespace tarsel {

// Each table that the load configuration gives an address and a non-zero count (both inside
// its Size), under its own heading, in the order of the fields.
template <class W>
void PrintGuardTables(Report& out, const LoadConfigReader& lc, const PeImage<W>& image);

}  // namespace tarsel
