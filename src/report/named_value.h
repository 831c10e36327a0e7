// One entry of a table of flag or enumeration names.
#pragma once

#include <cstdint>

namespace tarsel {

struct NamedValue {
    uint32_t value;
    const char* name;
};

}  // namespace tarsel
