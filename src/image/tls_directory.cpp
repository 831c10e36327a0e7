// The thread-local storage directory, walked once through its field table: six fields, the
// four addresses as stored (virtual addresses, 32-bit in PE32 and 64-bit in PE32+), each
// printed with at least eight digits.
#include <cinttypes>

#include "common/pe_format.h"
#include "image/fixed_fields.h"
#include "image/image_tables.h"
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

}  // namespace

template <class W>
void PrintTlsDirectory(Report& out, const PeImage<W>& image) {
    auto offset = DirectoryOffset(image, IMAGE_DIRECTORY_ENTRY_TLS);
    if (!offset) return;
    auto block = out.Block("tls");
    out.Text("TLS directory:\n");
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
    }
    out.Text("\n");
}

#define INSTANTIATE(W) template void PrintTlsDirectory<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
