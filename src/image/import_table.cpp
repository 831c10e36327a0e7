// Prints the import descriptors and, for each module, the functions imported by ordinal or
// by hint and name, with their bound addresses when the module's imports are bound.
#include <optional>

#include "common/output.h"
#include "common/time_text.h"
#include "image/image_tables.h"
#include "image/listing_support.h"

namespace tarsel {
namespace {

// The shape of the lookup and address table entries. The width follows SizeOfOptionalHeader
// and the ordinal flag follows Magic, each on its own, so that a header whose two fields
// disagree is read the way the entries were chosen for it.
struct ThunkShape {
    uint32_t width;        // bytes per entry
    uint64_t ordinalFlag;  // 0: no entry counts as an ordinal
};

template <class W>
ThunkShape ImportThunkShape(const PeImage<W>& image) {
    bool magic64 = image.Magic() == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    if (image.FileHeader().SizeOfOptionalHeader == 240) {
        return {8, magic64 ? 0x8000000000000000ull : 0x80000000ull};
    }
    return {4, magic64 ? 0 : 0x80000000ull};
}

// Prints the entries of one module; false when the listing ran past what the file holds
// (the note is printed then).
template <class W>
bool PrintImportEntries(uint64_t lookup, std::optional<uint64_t> iat, const PeImage<W>& image,
                        const IMAGE_IMPORT_DESCRIPTOR& descriptor, ListingBudget& budget) {
    ThunkShape shape = ImportThunkShape(image);
    ThunkListing listing;
    listing.width = shape.width;
    listing.ordinalFlag = shape.ordinalFlag;
    listing.presentNames = true;
    listing.bound = descriptor.TimeDateStamp != 0;
    listing.addressTable = iat;
    return PrintThunkEntries(LegacyReport(), lookup, listing, image, budget);
}

}  // namespace

template <class W>
void PrintImportTable(Report& out, const PeImage<W>& image) {
    uint32_t rva = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress;
    if (rva == 0) return;
    std::optional<uint64_t> start = RvaToPointer(rva, image);
    if (!start) return;
    ByteView file = image.File();
    ListingBudget budget(file);

    PrintText("Imports Table:\n");
    // The array ends at a descriptor whose TimeDateStamp and Name are both 0, or where the
    // file ends.
    for (uint64_t offset = *start;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* d = file.At<IMAGE_IMPORT_DESCRIPTOR>(offset);
        if (!d) {
            PrintTruncated();
            break;
        }
        if (d->TimeDateStamp == 0 && d->Name == 0) break;
        FileString module = StringAtRva(d->Name, image);
        if (!budget.Spend(module)) {
            PrintTruncated();
            break;
        }
        uint32_t stamp = d->TimeDateStamp;
        Print("  %s\n", Shown(module));
        Print("  Import Lookup Table RVA:  %08X\n", d->OriginalFirstThunk.value());
        Print("  TimeDateStamp:            %08X", stamp);
        if (stamp != 0 && stamp != 0xFFFFFFFF) {
            Print(" -> %s", TimeText(stamp));
        } else {
            PrintText("\n");
        }
        Print("  ForwarderChain:           %08X\n", d->ForwarderChain.value());
        Print("  DLL Name RVA:             %08X\n", d->Name.value());
        Print("  Import Address Table RVA: %08X\n", d->FirstThunk.value());

        // Without a table to list, or with one that no section holds, the listing ends here.
        if (d->OriginalFirstThunk == 0 && d->FirstThunk == 0) return;
        uint32_t lookupRva = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
        std::optional<uint64_t> lookup = RvaToPointer(lookupRva, image);
        if (!lookup) return;
        std::optional<uint64_t> iat = RvaToPointer(d->FirstThunk, image);

        PrintText("  Ordn  Name\n");
        bool complete = PrintImportEntries(*lookup, iat, image, *d, budget);
        PrintText("\n");
        if (!complete) return;
    }
    PrintText("\n");
}

#define INSTANTIATE(W) template void PrintImportTable<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
