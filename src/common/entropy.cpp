// Byte histogram and entropy.
#include "common/entropy.h"

#include <cmath>
#include <cstdio>

namespace tarsel {

double ShannonEntropy(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return 0.0;
    // Four tables, one per byte of each 4-byte step, so that runs of one value do not wait
    // on the same counter.
    uint64_t counts[4][256] = {};
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++counts[0][p[i]];
        ++counts[1][p[i + 1]];
        ++counts[2][p[i + 2]];
        ++counts[3][p[i + 3]];
    }
    for (; i < n; ++i) ++counts[0][p[i]];
    double total = static_cast<double>(n);
    double entropy = 0.0;
    for (int v = 0; v < 256; ++v) {
        uint64_t c = counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
        if (c == 0) continue;
        double share = static_cast<double>(c) / total;
        entropy -= share * std::log2(share);
    }
    // A single value gives -1 * log2(1) = -0.0.
    return entropy > 0.0 ? entropy : 0.0;
}

size_t EntropyText(double entropy, char* text, size_t capacity) {
    int n = std::snprintf(text, capacity, "%.4f", entropy);
    return n < 0 ? 0 : static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}

}  // namespace tarsel
