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

// Reports the entries of one module; false when the listing ran past what the file holds
// (the note is reported then).
template <class W>
bool PrintImportEntries(Report& out, uint64_t lookup, std::optional<uint64_t> iat,
                        const PeImage<W>& image, const IMAGE_IMPORT_DESCRIPTOR& descriptor,
                        ListingBudget& budget) {
    ThunkShape shape = ImportThunkShape(image);
    ThunkListing listing;
    listing.width = shape.width;
    listing.ordinalFlag = shape.ordinalFlag;
    listing.presentNames = true;
    listing.bound = descriptor.TimeDateStamp != 0;
    listing.addressTable = iat;
    return PrintThunkEntries(out, lookup, listing, image, budget);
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

    out.Raw("Imports Table:\n");
    // The array ends at a descriptor whose TimeDateStamp and Name are both 0, or where the
    // file ends.
    bool cut = false;
    {
        auto list = out.List("imports");
        for (uint64_t offset = *start;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto* d = file.At<IMAGE_IMPORT_DESCRIPTOR>(offset);
            if (!d) {
                cut = true;
                break;
            }
            if (d->TimeDateStamp == 0 && d->Name == 0) break;
            FileString module = StringAtRva(d->Name, image);
            if (!budget.Spend(module)) {
                cut = true;
                break;
            }
            auto item = out.Item();
            out.Field("dll", FileTextOf(module), "  %s\n", Shown(module));
            uint32_t lookupTable = d->OriginalFirstThunk;
            out.Field("original_first_thunk", Value::Uint(lookupTable),
                      "  Import Lookup Table RVA:  %08X\n", lookupTable);
            // 0: not bound; 0xFFFFFFFF: bound, the stamp in the bound import directory.
            uint32_t stamp = d->TimeDateStamp;
            if (stamp != 0 && stamp != 0xFFFFFFFF) {
                out.Field("time_date_stamp", Value::Stamp(stamp),
                          "  TimeDateStamp:            %08X -> %s", stamp, TimeText(stamp));
            } else {
                out.Field("time_date_stamp", Value::Uint(stamp),
                          "  TimeDateStamp:            %08X\n", stamp);
            }
            uint32_t forwarderChain = d->ForwarderChain;
            out.Field("forwarder_chain", Value::Uint(forwarderChain),
                      "  ForwarderChain:           %08X\n", forwarderChain);
            uint32_t nameRva = d->Name;
            out.Field("name_rva", Value::Uint(nameRva), "  DLL Name RVA:             %08X\n",
                      nameRva);
            uint32_t addressTable = d->FirstThunk;
            out.Field("first_thunk", Value::Uint(addressTable),
                      "  Import Address Table RVA: %08X\n", addressTable);

            // Without a table to list, or with one that no section holds, the listing ends
            // here.
            if (lookupTable == 0 && addressTable == 0) return;
            uint32_t lookupRva = lookupTable != 0 ? lookupTable : addressTable;
            std::optional<uint64_t> lookup = RvaToPointer(lookupRva, image);
            if (!lookup) return;
            std::optional<uint64_t> iat = RvaToPointer(addressTable, image);

            out.Raw("  Ordn  Name\n");
            bool complete = PrintImportEntries(out, *lookup, iat, image, *d, budget);
            out.Raw("\n");
            if (!complete) return;
        }
    }
    if (cut) out.Truncated();
    out.Raw("\n");
}

#define INSTANTIATE(W) template void PrintImportTable<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
