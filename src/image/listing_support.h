// Helpers shared by the import, delay-load import, bound import and export listings.
#pragma once

#include "report/report.h"
#include <cstdint>
#include <optional>

#include "common/byte_view.h"
#include "common/image_view.h"
#include "common/listing_budget.h"
#include "common/rva_lookup.h"
#include "coff/symbol_table.h"

namespace tarsel {

// A string read from the file as a value: its bytes as stored, null when it was not found.
inline Value FileTextOf(const FileString& s) {
    return s.found ? Value::FileText(s.view()) : Value::None();
}

// The zero-terminated string at rva; not found when no section contains rva or the
// position lies outside the file.
inline FileString StringAtRva(uint32_t rva, const ImageView& image) {
    auto offset = RvaToPointer(rva, image);
    return offset ? image.File().CString(*offset) : FileString{};
}

// Entry k of a table of `width`-byte (4 or 8) entries at offset, such as an import lookup
// or name table; none when it lies outside the file.
inline std::optional<uint64_t> ThunkAt(ByteView file, uint64_t offset, uint64_t k,
                                       uint32_t width) {
    uint64_t at = offset + k * width;
    if (width == 8) {
        if (const auto* v = file.At<le64>(at)) return v->value();
    } else if (const auto* v = file.At<le32>(at)) {
        return v->value();
    }
    return std::nullopt;
}

// How the entries of one module's import lookup table or import name table are read and
// shown.
struct ThunkListing {
    uint32_t width = 4;        // bytes per entry
    uint64_t ordinalFlag = 0;  // 0: no entry counts as an ordinal
    // Subtracted from a hint/name entry's low 32 bits to give the RVA of its IMAGE_IMPORT_BY_NAME.
    uint32_t addressAdjust = 0;
    // Names through the symbol name presentation (and charged as printed), or as stored.
    bool presentNames = false;
    // Each entry followed by entry k of the parallel address table, or "?" where that
    // cannot be read.
    bool bound = false;
    std::optional<uint64_t> addressTable;
};

// Reports the entries of the table at `table` as the list "functions", one line each, until
// its all-zero entry: {"ordinal"} or {"hint", "name"} (and "demangled" where the name is
// presented otherwise), each with its "bound_address" when the listing is bound. False when
// the listing ran past what the file holds (the note follows the list then).
bool PrintThunkEntries(Report& out, uint64_t table, const ThunkListing& listing,
                       const ImageView& image, ListingBudget& budget);

// Reports a presented name (coff/symbol_table.h's PresentName) under "name", printed as two
// blanks and its shown form, and under "demangled" its presented form when that differs; a
// name not found is null and prints "(null)".
void ReportPresentedName(Report& out, const PresentedName& presented);

}  // namespace tarsel
