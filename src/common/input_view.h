// The current file's read-only view.
#pragma once

#include <cstdint>

#include "common/byte_view.h"

namespace tarsel {

// Base, end and size of the file being dumped, as 64-bit values. Set before a dumper runs
// and valid until the file's view is released.
struct InputViewRecord {
    uint64_t base = 0;
    uint64_t end = 0;
    uint64_t size = 0;
    ByteView bytes;  // the same range as a checked view

    void Set(ByteView v) {
        bytes = v;
        base = reinterpret_cast<uint64_t>(v.data());
        size = v.size();
        end = base + size;
    }
};

extern InputViewRecord InputView;

}  // namespace tarsel
