// What the load configuration's GuardFlags field says beyond its value: the names of its
// bits and the stride of the guard function table.
#pragma once

#include <cstdint>
#include <span>

#include "report/named_value.h"
#include "report/report.h"

namespace tarsel {

constexpr uint32_t kGuardCfInstrumented = 0x00000100;
constexpr uint32_t kGuardCfFunctionTablePresent = 0x00000400;

// The IMAGE_GUARD_* bits that have a name (the top four bits hold the stride instead).
std::span<const NamedValue> GuardFlagNames();

// The lines under the GuardFlags line: the name of each bit set (0xHHHHHHHH for a bit
// without one), one per line, then the guard function table's stride where the flags give
// one.
void ReportGuardFlagLines(Report& out, uint32_t flags);

}  // namespace tarsel
