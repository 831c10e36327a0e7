// Message tables: blocks of consecutive message IDs, each pointing at its run of entries;
// an entry is its length, its flags and its text, ANSI or UTF-16 as the flags say.
#include "resources/message_tables.h"

#include <string>

#include "common/le_types.h"
#include "resources/resource_names.h"
#include "resources/resource_text.h"
#include "resources/resource_tree.h"

namespace tarsel {
namespace {

struct MESSAGE_RESOURCE_BLOCK {
    le32 LowId;
    le32 HighId;
    le32 OffsetToEntries;
};
static_assert(sizeof(MESSAGE_RESOURCE_BLOCK) == 12);

struct MESSAGE_RESOURCE_ENTRY {
    le16 Length;  // of the whole entry
    le16 Flags;
    // followed by the text
};
static_assert(sizeof(MESSAGE_RESOURCE_ENTRY) == 4);

constexpr uint16_t kUnicodeText = 0x0001;

// The entry's text without the zero padding after it: its code units, or its bytes for ANSI
// text.
std::span<const le16> TrimmedUnits(ByteView text) {
    auto units = text.Span<le16>(0, UINT64_MAX);
    while (!units.empty() && units.back() == 0) units = units.first(units.size() - 1);
    return units;
}

std::span<const uint8_t> TrimmedBytes(ByteView text) {
    auto bytes = text.Bytes(0, text.size());
    while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
    return bytes;
}

// ANSI text as shown: taken as Latin-1.
std::string AnsiText(std::span<const uint8_t> bytes) {
    std::string utf8;
    for (uint8_t b : bytes) AppendCodePoint(utf8, b);
    std::string shown;
    AppendEscapedText(shown, utf8);
    return shown;
}

// Reports the message `id` of the entry at `entry` of `data`, whose text is `text`.
void PrintMessage(Report& out, uint32_t id, const MESSAGE_RESOURCE_ENTRY& entry, ByteView text) {
    auto item = out.Item();
    out.Field("id", Value::Uint(id), "    %08X: ", id);
    out.Datum("length", Value::Uint(entry.Length));
    out.Datum("flags", Value::Uint(entry.Flags));
    if (entry.Flags & kUnicodeText) {
        auto units = TrimmedUnits(text);
        std::string shown;
        AppendEscapedText(shown, units);
        out.Field("text_utf16", Value::Bytes(units.data(), units.size_bytes()), "%s\n",
                  shown.c_str());
    } else {
        auto bytes = TrimmedBytes(text);
        out.Field("text",
                  Value::FileText(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                   bytes.size())),
                  "%s\n", AnsiText(bytes).c_str());
    }
}

}  // namespace

bool PrintMessageTable(Report& out, const ResourceBytes& resource, ListingBudget& budget) {
    ByteView data = resource.bytes;
    const le32* count = data.At<le32>(0);
    if (!count) {
        out.Truncated(4);
        return true;
    }
    out.Datum("number_of_blocks", Value::Uint(*count));
    auto blocks = data.Span<MESSAGE_RESOURCE_BLOCK>(4, *count);
    auto blockList = out.List("blocks");
    for (const auto& block : blocks) {
        auto blockItem = out.Item();
        out.Datum("low_id", Value::Uint(block.LowId));
        out.Datum("high_id", Value::Uint(block.HighId));
        out.Datum("offset_to_entries", Value::Uint(block.OffsetToEntries));
        auto entries = out.List("entries");
        uint64_t pos = block.OffsetToEntries;
        for (uint64_t id = block.LowId; id <= block.HighId.value(); ++id) {
            const auto* entry = data.At<MESSAGE_RESOURCE_ENTRY>(pos);
            // An entry shorter than its own header would keep the walk where it is.
            if (!entry || entry->Length < sizeof(MESSAGE_RESOURCE_ENTRY)) {
                out.Truncated(4);
                return true;
            }
            if (!budget.Spend(entry->Length)) {
                PrintResourceWorkStop(out, 4);
                return false;
            }
            ByteView text = data.Sub(pos + sizeof(MESSAGE_RESOURCE_ENTRY),
                                     entry->Length - sizeof(MESSAGE_RESOURCE_ENTRY));
            PrintMessage(out, static_cast<uint32_t>(id), *entry, text);
            if (text.size() < entry->Length - sizeof(MESSAGE_RESOURCE_ENTRY)) {
                out.Truncated(4);
                return true;
            }
            pos += entry->Length;
        }
    }
    if (blocks.size() < *count) out.Truncated(4);
    return true;
}

}  // namespace tarsel
