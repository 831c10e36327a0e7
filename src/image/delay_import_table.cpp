// Prints the delay-load import descriptors and, for each module, the functions named in its
// import name table, by ordinal or by hint and name.
#include <optional>

#include "common/output.h"
#include "common/time_text.h"
#include "image/image_tables.h"
#include "image/listing_support.h"

namespace tarsel {
namespace {

// Attributes bit 0: the descriptor's addresses are RVAs. Without it they are virtual
// addresses (the older form), turned into RVAs by subtracting ImageBase.
constexpr uint32_t kDelayAttributeRvaBased = 0x1;

// Prints the entries of one import name table; false when the listing ran past what the
// file holds (the note is printed then). Unlike the import table, the entry width follows
// the image width alone.
template <class W>
bool PrintDelayImportEntries(uint64_t table, uint32_t addressAdjust, bool wideEntries,
                             const PeImage<W>& image, ListingBudget& budget) {
    ThunkListing listing;
    listing.width = wideEntries ? 8 : 4;
    listing.ordinalFlag = wideEntries ? 0x8000000000000000ull : 0x80000000ull;
    listing.addressAdjust = addressAdjust;
    // Delay-load names are shown as stored, never demangled; there is no bound address.
    return PrintThunkEntries(LegacyReport(), table, listing, image, budget);
}

}  // namespace

template <class W>
void PrintDelayImportTable(Report& out, const PeImage<W>& image, bool isPe32Plus) {
    // The directory's own address is always an RVA.
    uint32_t rva = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).VirtualAddress;
    if (rva == 0) return;
    std::optional<uint64_t> start = RvaToPointer(rva, image);
    if (!start) return;
    ByteView file = image.File();
    ListingBudget budget(file);
    uint32_t imageBase = image.ImageBase32();

    PrintText("Delay Imports Table:\n");
    for (uint64_t offset = *start;; offset += sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)) {
        const auto* d = file.At<IMAGE_DELAYLOAD_DESCRIPTOR>(offset);
        if (!d) {
            PrintTruncated();
            break;
        }
        if (d->DllNameRVA == 0) break;
        uint32_t attributes = d->Attributes;
        bool rvaBased = (attributes & kDelayAttributeRvaBased) != 0;
        uint32_t adjust = rvaBased ? 0 : imageBase;

        uint32_t nameRva = d->DllNameRVA - adjust;
        if (!FindSectionForRva(nameRva, image)) {
            PrintText("  No .DLL for ordinals!\n\n");
            return;
        }
        FileString module = StringAtRva(nameRva, image);
        if (!budget.Spend(module)) {
            PrintTruncated();
            break;
        }
        Print("  %s\n", Shown(module));
        Print("  Attributes:                 %08X", attributes);
        if (rvaBased) PrintText("  dlattrRva");
        PrintText("\n");
        Print("  Name R(VA):                 %08X\n", d->DllNameRVA.value());
        Print("  HMODULE R(VA):              %08X\n", d->ModuleHandleRVA.value());
        Print("  Import Address Table R(VA): %08X\n", d->ImportAddressTableRVA.value());
        Print("  Import Names Table R(VA):   %08X\n", d->ImportNameTableRVA.value());
        Print("  Bound IAT R(VA):            %08X\n", d->BoundImportAddressTableRVA.value());
        Print("  Unload IAT R(VA):           %08X\n", d->UnloadInformationTableRVA.value());
        uint32_t stamp = d->TimeDateStamp;
        Print("  TimeDateStamp:              %08X", stamp);
        if (stamp != 0) {
            Print(" -> %s", TimeText(stamp));
        } else {
            PrintText("\n");
        }

        // An import name table that no section holds lists no entries.
        std::optional<uint64_t> names = RvaToPointer(d->ImportNameTableRVA - adjust, image);
        PrintText("  Ordn  Name\n");
        bool complete =
            !names || PrintDelayImportEntries(*names, adjust, isPe32Plus, image, budget);
        PrintText("\n");
        if (!complete) return;
    }
    PrintText("\n");
}

#define INSTANTIATE(W) template void PrintDelayImportTable<W>(Report&, const PeImage<W>&, bool);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
