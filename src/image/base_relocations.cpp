// The base relocations: each block's page address and size, then every fixup in it with the
// address it patches and its type name.
#include "common/name_tables.h"
#include "common/output.h"
#include "common/rva_lookup.h"
#include "image/image_tables.h"

namespace tarsel {
namespace {

// Indexed by the type (bits 12-15 of an entry); types 8 to 15, IMAGE_REL_BASED_DIR64 (10)
// among them, are "unknown".
constexpr const char* kBaseRelocTypeNames[] = {
    "ABSOLUTE", "HIGH", "LOW", "HIGHLOW", "HIGHADJ", "MIPS_JMPADDR", "SECTION", "REL32",
};
constexpr unsigned IMAGE_REL_BASED_HIGHADJ = 4;

// Lists one block's n entries from `entries`; false when an entry (or a HIGHADJ
// parameter) lies past the end of the file, after the truncation note.
bool PrintBlockEntries(ByteView file, uint64_t entries, uint32_t pageRva, uint32_t n) {
    for (uint64_t i = 0; i < n; ++i) {
        const auto* slot = file.At<le16>(entries + 2 * i);
        if (!slot) {
            PrintTruncated();
            return false;
        }
        unsigned type = *slot >> 12;
        uint32_t address = pageRva + (*slot & 0x0FFFu);
        Print("  %08X %s", address, NameAt(kBaseRelocTypeNames, type, "unknown"));
        if (type == IMAGE_REL_BASED_HIGHADJ) {
            // The next slot is the parameter, not an entry of its own; for the last entry
            // of a block it is the first slot after the block.
            ++i;
            const auto* parameter = file.At<le16>(entries + 2 * i);
            if (!parameter) {
                PrintText("\n");
                PrintTruncated();
                return false;
            }
            Print(" (%X)", unsigned{*parameter});
        }
        PrintText("\n");
    }
    return true;
}

}  // namespace

template <class W>
void PrintBaseRelocations(const PeImage<W>& image) {
    // Only the RVA is used: the walk ends at its own end marks, or at the end of the file.
    uint32_t rva = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_BASERELOC).VirtualAddress;
    if (rva == 0) return;
    auto offset = RvaToPointer(rva, image);
    if (!offset) return;
    ByteView file = image.File();

    PrintText("base relocations:\n\n");
    // Each block taken starts at least 8 bytes after the one before and its header lies in
    // the file, and every entry listed lies in the file: the listing is linear in the file
    // size whatever SizeOfBlock says.
    uint64_t block = *offset;
    for (;;) {
        const auto* header = file.At<IMAGE_BASE_RELOCATION>(block);
        if (!header) {
            PrintTruncated();
            return;
        }
        uint32_t pageRva = header->VirtualAddress;
        uint32_t size = header->SizeOfBlock;
        if (size == 0 || pageRva == 0 || size < sizeof(IMAGE_BASE_RELOCATION)) return;
        Print("Virtual Address: %08X  size: %08X\n", pageRva, size);
        uint32_t n = (size - sizeof(IMAGE_BASE_RELOCATION)) / 2;
        if (!PrintBlockEntries(file, block + sizeof(IMAGE_BASE_RELOCATION), pageRva, n)) return;
        block += size;
    }
}

#define INSTANTIATE(W) template void PrintBaseRelocations<W>(const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
