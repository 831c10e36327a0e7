// Locates an image's debug directory and prints it.
#include "common/rva_lookup.h"
#include "debuginfo/debug_directory.h"
#include "image/image_tables.h"

namespace tarsel {
namespace {

struct DebugDirectoryPlace {
    uint64_t offset = 0;
    uint64_t count = 0;  // of 28-byte entries
};

template <class W>
std::optional<DebugDirectoryPlace> LocateDebugDirectory(const PeImage<W>& image) {
    DataDirectoryEntry dir = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_DEBUG);
    if (dir.VirtualAddress == 0) return std::nullopt;

    // Old linkers put the directory at the start of a ".debug" section and count its Size
    // in entries; everywhere else Size is a byte count. Other producers (iPXE's EFI images
    // among them) also open a ".debug" section with the directory but write a byte count,
    // which is a whole number of entries: such a Size is read as bytes there too.
    const IMAGE_SECTION_HEADER* debug = FindSectionByName(".debug", image);
    if (debug && debug->VirtualAddress == dir.VirtualAddress) {
        uint64_t count = dir.Size % sizeof(IMAGE_DEBUG_DIRECTORY) == 0
                             ? dir.Size / sizeof(IMAGE_DEBUG_DIRECTORY)
                             : dir.Size;
        return DebugDirectoryPlace{debug->PointerToRawData, count};
    }
    if (auto offset = RvaToPointer(dir.VirtualAddress, image)) {
        return DebugDirectoryPlace{*offset, dir.Size / sizeof(IMAGE_DEBUG_DIRECTORY)};
    }
    return std::nullopt;
}

}  // namespace

template <class W>
DebugDataFound PrintImageDebugDirectory(Report& out, const PeImage<W>& image) {
    if (auto place = LocateDebugDirectory(image)) {
        return PrintDebugDirectoryEntries(out, image.File(), place->offset, place->count);
    }
    return {};
}

template <class W>
std::span<const IMAGE_DEBUG_DIRECTORY> ImageDebugEntries(const PeImage<W>& image) {
    auto place = LocateDebugDirectory(image);
    if (!place) return {};
    return image.File().template Span<IMAGE_DEBUG_DIRECTORY>(place->offset, place->count);
}

#define INSTANTIATE(W)                                                   \
    template DebugDataFound PrintImageDebugDirectory<W>(Report&, const PeImage<W>&); \
    template std::span<const IMAGE_DEBUG_DIRECTORY> ImageDebugEntries<W>( \
        const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
