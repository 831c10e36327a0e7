// The entry listing of import lookup tables and delay-load import name tables.
#include "image/listing_support.h"

#include <cinttypes>
#include <cstring>
#include <string>

#include "common/output.h"
#include "names/symbol_names.h"

namespace tarsel {
namespace {

// Ends an entry's line, with the entry's bound address first when the listing is bound.
void EndEntry(Report& out, const ThunkListing& listing, uint64_t k, ByteView file) {
    if (!listing.bound) {
        out.Raw("\n");
        return;
    }
    // The address table runs parallel to the lookup table.
    std::optional<uint64_t> address = listing.addressTable
                                          ? ThunkAt(file, *listing.addressTable, k, listing.width)
                                          : std::nullopt;
    if (address) {
        out.Field("bound_address", Value::Uint(*address), " (Bound to: %08" PRIX64 ")\n", *address);
    } else {
        out.Field("bound_address", Value::None(), " (Bound to: ?)\n");
    }
}

}  // namespace

void ReportPresentedName(Report& out, const PresentedName& presented) {
    out.Field("name", presented.name, "  %s", presented.shown);
    if (presented.demangled.kind != Value::Kind::Null) out.Datum("demangled", presented.demangled);
}

bool PrintThunkEntries(Report& out, uint64_t table, const ThunkListing& listing,
                       const ImageView& image, ListingBudget& budget) {
    ByteView file = image.File();
    {
        auto list = out.List("functions");
        for (uint64_t k = 0;; ++k) {
            std::optional<uint64_t> entry = ThunkAt(file, table, k, listing.width);
            if (!entry || !budget.Spend(listing.width)) break;
            if (*entry == 0) return true;
            if (*entry & listing.ordinalFlag) {
                auto item = out.Item();
                uint64_t ordinal = *entry & 0xFFFF;
                out.Field("ordinal", Value::Uint(ordinal), "  %4" PRIu64, ordinal);
                EndEntry(out, listing, k, file);
                continue;
            }
            // The hint/name entry; its hint and name print as "?" and "(null)" when it lies
            // in no section or outside the file.
            uint32_t rva = static_cast<uint32_t>(*entry) - listing.addressAdjust;
            auto at = RvaToPointer(rva, image);
            const auto* hintName = at ? file.At<IMAGE_IMPORT_BY_NAME>(*at) : nullptr;
            if (!hintName) {
                auto item = out.Item();
                out.Field("hint", Value::None(), "  %4s", "?");
                out.Field("name", Value::None(), "  %s", kNullText);
                EndEntry(out, listing, k, file);
                continue;
            }
            FileString name = file.CString(*at + sizeof(IMAGE_IMPORT_BY_NAME));
            if (!budget.Spend(name)) break;
            PresentedName shown =
                listing.presentNames ? PresentName(name)
                                    : PresentedName{FileTextOf(name), Value::None(), Shown(name)};
            if (listing.presentNames && !budget.SpendText(std::strlen(shown.shown))) break;
            auto item = out.Item();
            uint16_t hint = hintName->Hint;
            out.Field("hint", Value::Uint(hint), "  %4u", unsigned{hint});
            ReportPresentedName(out, shown);
            EndEntry(out, listing, k, file);
        }
    }
    out.Truncated();
    return false;
}

}  // namespace tarsel
