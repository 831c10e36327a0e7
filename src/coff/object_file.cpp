// Placeholder until this block is built: prints nothing.
#include "coff/object_file.h"

namespace tarsel {

void PrintObjectFile(ByteView) {}
void PrintRomImage(ByteView) {}
void RelocationTypeName(uint16_t, uint16_t, char* buffer, size_t capacity) {
    if (capacity) buffer[0] = 0;
}

}  // namespace tarsel
