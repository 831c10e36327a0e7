// What the load configuration's GuardFlags and DependentLoadFlags fields say beyond their
// values: the names of their bits, and the stride of the guard function table.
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

// The extra bytes that follow each RVA of the guard function table (and of the
// EH-continuation and long-jump tables): the top four bits of GuardFlags.
uint32_t GuardTableExtraBytes(uint32_t guardFlags);

// The LOAD_LIBRARY_SEARCH_* bits of DependentLoadFlags, by their names without that prefix.
std::span<const NamedValue> DependentLoadFlagNames();

// The lines under the DependentLoadFlags line: the name of each bit set (0xHHHH for a bit
// without one), one per line.
void ReportDependentLoadFlagLines(Report& out, uint16_t flags);

}  // namespace tarsel
