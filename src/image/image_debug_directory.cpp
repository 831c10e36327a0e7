// Locates an image's debug directory and prints it.
#include "common/rva_lookup.h"
#include "debuginfo/debug_directory.h"
#include "image/image_tables.h"

namespace tarsel {

template <class W>
void PrintImageDebugDirectory(const PeImage<W>& image) {
    ClearDebugDataPointers();
    DataDirectoryEntry dir = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_DEBUG);
    if (dir.VirtualAddress == 0) return;

    // Old linkers put the directory at the start of a ".debug" section and count its Size
    // in entries; everywhere else Size is a byte count.
    const IMAGE_SECTION_HEADER* debug = FindSectionByName(".debug", image);
    if (debug && debug->VirtualAddress == dir.VirtualAddress) {
        PrintDebugDirectoryEntries(image.File(), debug->PointerToRawData, dir.Size);
        return;
    }
    if (auto offset = RvaToPointer(dir.VirtualAddress, image)) {
        PrintDebugDirectory(image.File(), *offset, dir.Size);
    }
}

#define INSTANTIATE(W) template void PrintImageDebugDirectory<W>(const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
