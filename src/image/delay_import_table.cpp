// Prints the delay-load import descriptors and, for each module, the functions named in its
// import name table, by ordinal or by hint and name.
#include <optional>

#include "common/name_tables.h"
#include "common/output.h"
#include "common/time_text.h"
#include "image/image_tables.h"
#include "image/listing_support.h"

namespace tarsel {
namespace {

// Attributes bit 0: the descriptor's addresses are RVAs. Without it they are virtual
// addresses (the older form), turned into RVAs by subtracting ImageBase.
constexpr uint32_t kDelayAttributeRvaBased = 0x1;
constexpr NamedValue kDelayAttributeNames[] = {{kDelayAttributeRvaBased, "dlattrRva"}};

// Reports the entries of one import name table; false when the listing ran past what the
// file holds (the note is reported then). Unlike the import table, the entry width follows
// the image width alone.
template <class W>
bool PrintDelayImportEntries(Report& out, uint64_t table, uint32_t addressAdjust, bool wideEntries,
                             const PeImage<W>& image, ListingBudget& budget) {
    ThunkListing listing;
    listing.width = wideEntries ? 8 : 4;
    listing.ordinalFlag = wideEntries ? 0x8000000000000000ull : 0x80000000ull;
    listing.addressAdjust = addressAdjust;
    // Delay-load names are shown as stored, never demangled; there is no bound address.
    return PrintThunkEntries(out, table, listing, image, budget);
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

    out.Raw("Delay Imports Table:\n");
    bool cut = false;
    {
        auto list = out.List("delay_imports");
        for (uint64_t offset = *start;; offset += sizeof(IMAGE_DELAYLOAD_DESCRIPTOR)) {
            const auto* d = file.At<IMAGE_DELAYLOAD_DESCRIPTOR>(offset);
            if (!d) {
                cut = true;
                break;
            }
            if (d->DllNameRVA == 0) break;
            uint32_t attributes = d->Attributes;
            bool rvaBased = (attributes & kDelayAttributeRvaBased) != 0;
            uint32_t adjust = rvaBased ? 0 : imageBase;

            uint32_t nameRva = d->DllNameRVA - adjust;
            if (!FindSectionForRva(nameRva, image)) {
                list.Close();
                out.Note(NoteKind::Remark, 0, "  No .DLL for ordinals!\n\n");
                return;
            }
            FileString module = StringAtRva(nameRva, image);
            if (!budget.Spend(module)) {
                cut = true;
                break;
            }
            auto item = out.Item();
            out.Field("dll", FileTextOf(module), "  %s\n", Shown(module));
            out.Field("attributes", Value::Flags(attributes, kDelayAttributeNames),
                      "  Attributes:                 %08X", attributes);
            out.Raw(rvaBased ? "  dlattrRva\n" : "\n");
            // The labels are padded to the column of the values.
            struct Address {
                const char* key;
                const char* label;
                uint32_t value;
            };
            const Address addresses[] = {
                {"dll_name_rva", "Name R(VA):", d->DllNameRVA},
                {"module_handle_rva", "HMODULE R(VA):", d->ModuleHandleRVA},
                {"import_address_table_rva",
                 "Import Address Table R(VA):", d->ImportAddressTableRVA},
                {"import_name_table_rva", "Import Names Table R(VA):", d->ImportNameTableRVA},
                {"bound_import_address_table_rva",
                 "Bound IAT R(VA):", d->BoundImportAddressTableRVA},
                {"unload_information_table_rva", "Unload IAT R(VA):", d->UnloadInformationTableRVA},
            };
            for (const Address& a : addresses) {
                out.Field(a.key, Value::Uint(a.value), "  %-28s%08X\n", a.label, a.value);
            }
            uint32_t stamp = d->TimeDateStamp;
            if (stamp != 0) {
                out.Field("time_date_stamp", Value::Stamp(stamp),
                          "  TimeDateStamp:              %08X -> %s", stamp, TimeText(stamp));
            } else {
                out.Field("time_date_stamp", Value::Uint(stamp),
                          "  TimeDateStamp:              %08X\n", stamp);
            }

            // An import name table that no section holds lists no entries.
            std::optional<uint64_t> names = RvaToPointer(d->ImportNameTableRVA - adjust, image);
            out.Raw("  Ordn  Name\n");
            bool complete =
                !names || PrintDelayImportEntries(out, *names, adjust, isPe32Plus, image, budget);
            out.Raw("\n");
            if (!complete) return;
        }
    }
    if (cut) out.Truncated();
    out.Raw("\n");
}

#define INSTANTIATE(W) template void PrintDelayImportTable<W>(Report&, const PeImage<W>&, bool);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
