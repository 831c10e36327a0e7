// The PE image checksum: a folded 16-bit word sum over the file plus its length.
#include "driver/image_checksum.h"

#include "common/byte_view.h"
#include "common/pe_format.h"

namespace tarsel {

bool CheckSumMappedFile(const void* base, uint32_t fileLength, uint32_t* headerSum,
                        uint32_t* checkSum) {
    ByteView file(static_cast<const uint8_t*>(base), fileLength);

    // Where the CheckSum field lies: optional header offset 64, the same in both widths.
    uint64_t skip = UINT64_MAX;
    uint32_t stored = 0;
    if (const auto* dos = file.At<IMAGE_DOS_HEADER>(0)) {
        uint32_t lfanew = dos->e_lfanew;
        if (const auto* nt = file.At<IMAGE_NT_HEADERS32>(lfanew);
            nt && nt->Signature == IMAGE_NT_SIGNATURE) {
            skip = uint64_t{lfanew} + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                   offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum);
            stored = nt->OptionalHeader.CheckSum;
        }
    }

    // One's-complement addition is associative, so the plain integer sum of all words,
    // folded once at the end, equals the sum folded after every word. The CheckSum field is
    // left out by taking its bytes' contributions back off the plain sum.
    const uint8_t* p = file.data();
    uint64_t n = file.size();
    uint64_t total = 0;
    uint64_t i = 0;
    for (; i + 1 < n; i += 2) total += p[i] | (static_cast<uint32_t>(p[i + 1]) << 8);
    if (i < n) total += p[i];
    if (skip != UINT64_MAX) {
        for (uint64_t j = skip; j < skip + 4 && j < n; ++j) {
            total -= static_cast<uint64_t>(p[j]) << (8 * (j & 1));
        }
    }
    while (total >> 16) total = (total & 0xFFFF) + (total >> 16);
    uint32_t sum = static_cast<uint32_t>(total);
    if (headerSum) *headerSum = stored;
    if (checkSum) *checkSum = (sum & 0xFFFF) + fileLength;
    return true;
}

}  // namespace tarsel
