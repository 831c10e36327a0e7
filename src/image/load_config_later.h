// The load configuration lines that --modern adds: the Size line before the fixed fields,
// and every field after EditList that the directory's Size covers.
#pragma once

#include "report/report.h"
#include <cstdint>

#include "image/load_config_layout.h"

namespace tarsel {

constexpr uint32_t kGuardCfInstrumented = 0x00000100;
constexpr uint32_t kGuardCfFunctionTablePresent = 0x00000400;

void PrintLoadConfigSize(Report& out, uint32_t size);

// The later fields in published order, the label padded to 30 columns and a blank, the
// value in upper-case hex; GuardFlags is followed by its flag names, one per line.
void PrintLaterLoadConfigFields(Report& out, const LoadConfigReader& lc);

}  // namespace tarsel
