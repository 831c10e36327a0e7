// The entry listing of import lookup tables and delay-load import name tables.
#include "image/listing_support.h"

#include <cinttypes>
#include <cstring>

#include "common/output.h"
#include "names/symbol_names.h"

namespace tarsel {

bool PrintThunkEntries(Report& out, uint64_t table, const ThunkListing& listing, const ImageView& image,
                       ListingBudget& budget) {
    ByteView file = image.File();
    for (uint64_t k = 0;; ++k) {
        std::optional<uint64_t> entry = ThunkAt(file, table, k, listing.width);
        if (!entry || !budget.Spend(listing.width)) break;
        if (*entry == 0) return true;
        if (*entry & listing.ordinalFlag) {
            Print("  %4" PRIu64, *entry & 0xFFFF);
        } else {
            // The hint/name entry; its hint and name print as "?" and "(null)" when it lies
            // in no section or outside the file.
            uint32_t rva = static_cast<uint32_t>(*entry) - listing.addressAdjust;
            auto at = RvaToPointer(rva, image);
            const auto* hintName = at ? file.At<IMAGE_IMPORT_BY_NAME>(*at) : nullptr;
            if (!hintName) {
                Print("  %4s  %s", "?", kNullText);
            } else {
                FileString name = file.CString(*at + sizeof(IMAGE_IMPORT_BY_NAME));
                if (!budget.Spend(name)) break;
                const char* shown = listing.presentNames ? ShownSymbolName(name) : Shown(name);
                if (listing.presentNames && !budget.SpendText(std::strlen(shown))) break;
                Print("  %4u  %s", hintName->Hint.value(), shown);
            }
        }
        if (listing.bound) {
            // The address table runs parallel to the lookup table.
            std::optional<uint64_t> address =
                listing.addressTable ? ThunkAt(file, *listing.addressTable, k, listing.width)
                                     : std::nullopt;
            if (address) {
                Print(" (Bound to: %08" PRIX64 ")", *address);
            } else {
                PrintText(" (Bound to: ?)");
            }
        }
        PrintText("\n");
    }
    PrintTruncated();
    return false;
}

}  // namespace tarsel
