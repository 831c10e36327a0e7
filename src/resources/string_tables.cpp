// String-table blocks: 16 counted UTF-16 strings each, the block ID giving the string IDs.
#include "resources/string_tables.h"

#include <algorithm>
#include <string>

#include "common/rva_lookup.h"
#include "report/shown_text.h"
#include "resources/resource_tree.h"

namespace tarsel {
namespace {

// One code unit as the listing shows it: its low byte, with tab, line feed and carriage
// return escaped, other control bytes as ".", and DEL and the C1 control bytes made
// terminal-safe ("\x7F", "\x80" to "\x9F").
void AppendStringUnit(std::string& out, uint16_t unit) {
    // The high byte is dropped, so U+0141 shows as "A" (0x41).
    char c = static_cast<char>(unit & 0xFF);
    switch (c) {
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        default:
            break;
    }
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would turn
    // into ".".
    if (static_cast<unsigned char>(c) < 0x20) {
        out += '.';
    } else {
        AppendShown(out, std::string_view(&c, 1));
    }
}

void AppendStringUnits(std::string& out, std::span<const le16> units) {
    for (uint16_t unit : units) AppendStringUnit(out, unit);
}

}  // namespace

uint64_t PrintStringBlock(Report& out, ByteView data, uint64_t offset, uint32_t firstId,
                          uint32_t language, uint32_t shownUnits,
                          void (*append)(std::string&, std::span<const le16>)) {
    uint64_t pos = offset;
    std::string text;
    for (uint32_t k = 0; k < kStringsPerBlock; ++k) {
        const le16* length = data.At<le16>(pos);
        if (!length) {
            out.Truncated();
            break;
        }
        uint32_t units = *length;
        if (units != 0) {
            // The text is built from at most shownUnits units, but the reported bytes cover the
            // string as far as it is stored.
            uint32_t wanted = std::min(units, shownUnits);
            auto shown = data.Span<le16>(pos + 2, wanted);
            auto stored = data.Span<le16>(pos + 2, units);
            text.clear();
            append(text, shown);
            auto item = out.Item();
            out.Datum("language", Value::Uint(language));
            out.Field("id", Value::Uint(firstId + k), "  %04X: ", firstId + k);
            out.Field("text_utf16", Value::Bytes(stored.data(), stored.size_bytes()), "%s",
                      text.c_str());
            // Leaving before pos moves on keeps the unfinished string out of the returned byte
            // count.
            if (shown.size() < wanted) {
                out.Raw("\n");
                out.Truncated();
                break;
            }
            if (units > shownUnits) out.Raw("...");
            out.Raw("\n");
        }
        // An empty string takes just its 2-byte length, one of 5 units takes 12 bytes. Empty
        // strings print nothing but still use up an ID, as k counts on.
        pos += 2 + 2 * uint64_t{units};
    }
    // Both ends are clamped, since pos can pass the end of the data: with 100 bytes, offset 90 and
    // pos 120 the result is 10. An offset past the end gives 0.
    return std::min(pos, data.size()) - std::min(offset, data.size());
}

void PrintStringTables(Report& out, const ImageView& image, ByteView resourceData,
                       const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count) {
    ByteView file = image.File();
    ListingBudget budget = DetailReadBudget(file);
    auto blocks = DetailEntries(resourceData, first, count);
    for (const auto& block : blocks) {
        uint32_t language = 0;
        std::optional<uint32_t> rva = FirstLanguageData(block, resourceData, nullptr, &language);
        // An unreadable entry costs only its own block, whereas an RVA that maps to no file offset
        // ends the listing.
        if (!rva) {
            out.Truncated();
            continue;
        }
        std::optional<uint64_t> offset = RvaToPointer(*rva, image);
        if (!offset) return;
        // Checked between blocks, so the block that uses up the budget is still printed whole and
        // the note appears only if another one follows.
        if (budget.Spent()) {
            PrintResourceWorkStop(out, 2);
            return;
        }
        // Block 7 starts at string ID (7 - 1) * 16 = 96, shown as 0060. Block 0 wraps around in
        // unsigned arithmetic to FFFFFFF0.
        uint32_t firstId = (block.Name - 1u) * kStringsPerBlock;
        budget.Spend(PrintStringBlock(out, file, *offset, firstId, language,
                                      kClassicShownUnits, AppendStringUnits));
    }
    // DetailEntries clipped the entries at the end of the file.
    if (blocks.size() < count) out.Truncated();
}

}  // namespace tarsel
