// The address tables of the load configuration: where each lies (its field holds a virtual
// address), how many entries of what stride the file holds, and one line per entry.
#include "image/guard_tables.h"

#include <algorithm>
#include <cinttypes>

#include "common/byte_view.h"
#include "common/le_types.h"
#include "common/listing_budget.h"
#include "common/rva_lookup.h"
#include "image/load_config_later.h"
#include "image/name_lookup.h"

namespace tarsel {
namespace {

struct GuardTable {
    const char* heading;
    const char* key;       // the list of entries
    const char* tableKey;  // the load configuration fields that locate it
    const char* countKey;
    bool pe32Only;  // the SafeSEH handler table is read in PE32 images only
    bool strided;   // each RVA is followed by the extra bytes that GuardFlags gives
};

constexpr GuardTable kGuardTables[] = {
    {"SafeSEH Handler Table:", "se_handlers", "se_handler_table", "se_handler_count", true,
     false},
    {"Guard CF Function Table:", "guard_cf_functions", "guard_cf_function_table",
     "guard_cf_function_count", false, true},
    {"Guard Long Jump Target Table:", "guard_long_jump_targets", "guard_long_jump_target_table",
     "guard_long_jump_target_count", false, true},
    {"Guard EH Continuation Table:", "guard_eh_continuations", "guard_eh_continuation_table",
     "guard_eh_continuation_count", false, true},
};

constexpr uint32_t kMaxExtraBytes = 15;  // four bits of GuardFlags
constexpr int kFlagsColumn = 5;          // "Flags"

// The entries of one table. `budget` is shared by the tables of one image.
void PrintGuardTable(Report& out, const GuardTable& t, const LoadConfigReader& lc,
                     const ImageView& image, uint64_t imageBase, uint32_t extra,
                     FunctionNames& names, ListingBudget& budget) {
    std::optional<uint64_t> va = lc.Value(t.tableKey);
    std::optional<uint64_t> count = lc.Value(t.countKey);
    if (!va || !count || *va == 0 || *count == 0) return;
    auto block = out.Block(t.key);
    out.Text("%s\n", t.heading);
    std::optional<uint32_t> rva = VaToRva(*va, imageBase);
    std::optional<uint64_t> offset = rva ? RvaToPointer(*rva, image) : std::nullopt;
    if (!offset) {
        out.Note(NoteKind::NotEntered, 2, "the table lies in no section");
        out.Text("\n");
        return;
    }
    const uint32_t stride = 4 + extra;
    if (extra != 0) {
        out.Datum("stride", Value::Uint(stride));
        out.Text("  RVA       %-*s  Name\n", std::max<int>(kFlagsColumn, 2 * extra), "Flags");
    } else {
        out.Text("  RVA       Name\n");
    }
    ByteView file = image.File();
    // No more entries than the file holds after the table's start.
    uint64_t fits = *offset <= file.size() ? (file.size() - *offset) / stride : 0;
    uint64_t shown = std::min(*count, fits);
    bool cut = shown < *count;
    auto list = out.List("entries");
    for (uint64_t i = 0; i < shown; ++i) {
        uint64_t at = *offset + i * stride;
        const auto* entry = file.At<le32>(at);
        if (!entry || !budget.Spend(stride)) {
            cut = true;
            break;
        }
        uint32_t target = entry->value();
        PresentedName name;
        FunctionNames::Found found = names.Present(target, budget, name);
        if (found == FunctionNames::Found::Spent) {
            cut = true;
            break;
        }
        bool named = found == FunctionNames::Found::Named;
        auto item = out.Item();
        out.Field("rva", Value::Uint(target), "  %08" PRIX32, target);
        if (extra != 0) {
            std::span<const uint8_t> flags = file.Bytes(at + 4, extra);
            char hex[2 * kMaxExtraBytes + 1] = {};
            for (size_t k = 0; k < flags.size(); ++k) {
                static constexpr char kDigits[] = "0123456789ABCDEF";
                hex[2 * k] = kDigits[flags[k] >> 4];
                hex[2 * k + 1] = kDigits[flags[k] & 0xF];
            }
            // Padded to the column only when a name follows: no line ends in blanks.
            int width = named ? std::max<int>(kFlagsColumn, 2 * extra) : 0;
            out.Field("flags", Value::Bytes(flags.data(), flags.size()), "  %-*s", width, hex);
        }
        if (named) {
            ReportNameData(out, name);
            out.Text("  %s", name.shown);
        }
        out.Text("\n");
    }
    list.Close();
    if (cut) out.Truncated();
    out.Text("\n");
}

}  // namespace

template <class W>
void PrintGuardTables(Report& out, const LoadConfigReader& lc, const PeImage<W>& image) {
    // The extra bytes of each entry; none when Size leaves GuardFlags out.
    uint32_t extra = GuardTableExtraBytes(static_cast<uint32_t>(lc.Value("guard_flags").value_or(0)));
    static_assert(kMaxExtraBytes == 0xFFFFFFFFu >> 28);
    uint64_t imageBase = ImageBaseOf(image, W::kIsPe32Plus);
    FunctionNames names(image);
    ListingBudget budget(image.File());
    for (const GuardTable& t : kGuardTables) {
        if (t.pe32Only && W::kIsPe32Plus) continue;
        PrintGuardTable(out, t, lc, image, imageBase, t.strided ? extra : 0, names, budget);
    }
}

#define INSTANTIATE(W) \
    template void PrintGuardTables<W>(Report&, const LoadConfigReader&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
