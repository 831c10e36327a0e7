// The Shannon entropy of a run of bytes, in bits per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarsel {

// -sum(p * log2 p) over the byte values of `bytes`, p being each value's share of them:
// 0 for no bytes or a single repeated value, 8 for every value equally often. Counts in
// one pass over the bytes, in place.
double ShannonEntropy(std::span<const uint8_t> bytes);

// The entropy as the report shows it: four decimals ("6.1234"), in `text` (at least 8
// bytes); returns the length written.
size_t EntropyText(double entropy, char* text, size_t capacity);

}  // namespace tarsel
