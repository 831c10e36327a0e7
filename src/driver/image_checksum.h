// The standard PE image checksum, in the call shape of the platform's checksum service.
#pragma once

#include <cstdint>

namespace tarsel {

// Sums the file's 16-bit little-endian words (an odd last byte counts as a word with a zero
// high byte) with the carries folded back, leaving out the optional header's CheckSum
// field, and adds the file length. `headerSum` receives the CheckSum stored in the file (0
// when the file has no valid NT headers; the field is then not left out). Returns true.
bool CheckSumMappedFile(const void* base, uint32_t fileLength, uint32_t* headerSum,
                        uint32_t* checkSum);

}  // namespace tarsel
