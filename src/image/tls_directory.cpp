// The thread-local storage directory, walked once through its field table: six fields, the
// four addresses as stored (virtual addresses, 32-bit in PE32 and 64-bit in PE32+), each
// printed with at least eight digits; with --modern, the callbacks AddressOfCallBacks lists.
#include <cinttypes>
#include <cstddef>

#include "common/listing_budget.h"
#include "common/options.h"
#include "common/pe_format.h"
#include "common/rva_lookup.h"
#include "image/fixed_fields.h"
#include "image/image_tables.h"
#include "image/listing_support.h"
#include "image/name_lookup.h"
#include "report/report.h"

namespace tarsel {
namespace {

struct TlsField {
    const char* label;  // the published field name with its colon
    const char* key;
    FieldPlace place;
};

constexpr TlsField kTlsFields[] = {
    {"StartAddressOfRawData:", "start_address_of_raw_data", {0, 4, 0, 8}},
    {"EndAddressOfRawData:", "end_address_of_raw_data", {4, 4, 8, 8}},
    {"AddressOfIndex:", "address_of_index", {8, 4, 16, 8}},
    {"AddressOfCallBacks:", "address_of_callbacks", {12, 4, 24, 8}},
    {"SizeOfZeroFill:", "size_of_zero_fill", {16, 4, 32, 4}},
    {"Characteristics:", "characteristics", {20, 4, 36, 4}},
};

// The table is the published layout of both structures, field by field.
constexpr bool Tiles() {
    uint32_t at32 = 0, at64 = 0;
    for (const auto& f : kTlsFields) {
        if (f.place.offset32 != at32 || f.place.offset64 != at64) return false;
        at32 = f.place.End(false);
        at64 = f.place.End(true);
    }
    return at32 == sizeof(IMAGE_TLS_DIRECTORY32) && at64 == sizeof(IMAGE_TLS_DIRECTORY64);
}
static_assert(Tiles());

constexpr size_t kCallbacksField = 3;
static_assert(kTlsFields[kCallbacksField].place.offset32 ==
              offsetof(IMAGE_TLS_DIRECTORY32, AddressOfCallBacks));

// The zero-terminated array of callback addresses at `callbacks` (a virtual address), one
// line each: the address, its RVA and the function name the image gives it. Entries are of
// the image's width; the array ends at its zero entry, or with the truncation note at the
// end of the file or of the listing's budget.
template <class W>
void PrintTlsCallbacks(Report& out, uint64_t callbacks, const PeImage<W>& image) {
    constexpr uint32_t kWidth = W::kIsPe32Plus ? 8 : 4;
    constexpr int kDigits = 2 * kWidth;
    auto list = out.List("callbacks");
    out.Text("TLS callbacks:\n");
    uint64_t imageBase = ImageBaseOf(image, W::kIsPe32Plus);
    std::optional<uint32_t> rva = VaToRva(callbacks, imageBase);
    std::optional<uint64_t> offset = rva ? RvaToPointer(*rva, image) : std::nullopt;
    if (!offset) {
        list.Close();
        out.Note(NoteKind::NotEntered, 2, "the array lies in no section");
        out.Text("\n");
        return;
    }
    ByteView file = image.File();
    FunctionNames names(image);
    ListingBudget budget(file);
    bool cut = false;
    uint64_t k = 0;
    for (;; ++k) {
        std::optional<uint64_t> address = ThunkAt(file, *offset, k, kWidth);
        if (!address || !budget.Spend(kWidth)) {
            cut = true;
            break;
        }
        if (*address == 0) break;
        if (k == 0) out.Text("  %-*s  RVA       Name\n", kDigits, "Address");
        std::optional<uint32_t> target = VaToRva(*address, imageBase);
        PresentedName name;
        FunctionNames::Found found =
            target ? names.Present(*target, budget, name) : FunctionNames::Found::None;
        if (found == FunctionNames::Found::Spent) {
            cut = true;
            break;
        }
        auto item = out.Item();
        out.Field("address", Value::Uint(*address), "  %0*" PRIX64, kDigits, *address);
        if (target) {
            out.Field("rva", Value::Uint(*target), "  %08" PRIX32, *target);
        } else {
            // An address outside the image has no RVA.
            out.Text("  ?");
        }
        if (found == FunctionNames::Found::Named) {
            ReportNameData(out, name);
            out.Text("  %s", name.shown);
        }
        out.Text("\n");
    }
    list.Close();
    if (k == 0 && !cut) out.Text("  none\n");
    if (cut) out.Truncated();
    out.Text("\n");
}

}  // namespace

template <class W>
void PrintTlsDirectory(Report& out, const PeImage<W>& image) {
    auto offset = DirectoryOffset(image, IMAGE_DIRECTORY_ENTRY_TLS);
    if (!offset) return;
    auto block = out.Block("tls");
    out.Text("TLS directory:\n");
    std::optional<uint64_t> callbacks;
    for (const TlsField& f : kTlsFields) {
        // The first field the file does not hold wholly ends the block with the note.
        auto value = ReadLittleEndian(image.File(), *offset + f.place.Offset(W::kIsPe32Plus),
                                      f.place.Size(W::kIsPe32Plus));
        if (!value) {
            out.Truncated();
            break;
        }
        // Widened to 64 bits in both widths: a 32-bit value prints the same way.
        out.Field(f.key, Value::Uint(*value), "  %-23s%08" PRIX64 "\n", f.label, *value);
        if (&f == &kTlsFields[kCallbacksField]) callbacks = *value;
    }
    out.Text("\n");
    if (Options.modern && callbacks.value_or(0) != 0) PrintTlsCallbacks(out, *callbacks, image);
}

#define INSTANTIATE(W) template void PrintTlsDirectory<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
