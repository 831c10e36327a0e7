// The machine types of the published PE/COFF format, by their published names (without the
// IMAGE_FILE_MACHINE_ prefix).
#pragma once

#include <cstdint>
#include <span>

#include "common/name_tables.h"

namespace tarsel {

// Every published machine value except UNKNOWN (0), in ascending order of value. Where two
// names share a value (ALPHA64 and AXP64), the first one listed is the one shown.
std::span<const NamedValue> PublishedMachineTypes();

// True when `machine` is one of the published machine values (UNKNOWN excluded).
bool IsPublishedMachine(uint16_t machine);

}  // namespace tarsel
