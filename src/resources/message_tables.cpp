// Message tables: blocks of consecutive message IDs, each pointing at its run of entries;
// an entry is its length, its flags and its text, ANSI or UTF-16 as the flags say.
#include "resources/message_tables.h"

#include <string>

#include "common/le_types.h"
#include "common/output.h"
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

// The entry's text without the zero padding after it. ANSI text is taken as Latin-1.
std::string MessageText(ByteView text, bool unicode) {
    std::string shown;
    if (unicode) {
        auto units = text.Span<le16>(0, UINT64_MAX);
        while (!units.empty() && units.back() == 0) units = units.first(units.size() - 1);
        AppendEscapedText(shown, units);
    } else {
        auto bytes = text.Bytes(0, text.size());
        while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
        std::string utf8;
        for (uint8_t b : bytes) AppendCodePoint(utf8, b);
        AppendEscapedText(shown, utf8);
    }
    return shown;
}

}  // namespace

bool PrintMessageTable(Report& out, const ResourceBytes& resource, ListingBudget& budget) {
    ByteView data = resource.bytes;
    const le32* count = data.At<le32>(0);
    if (!count) {
        PrintTruncated(4);
        return true;
    }
    auto blocks = data.Span<MESSAGE_RESOURCE_BLOCK>(4, *count);
    for (const auto& block : blocks) {
        uint64_t pos = block.OffsetToEntries;
        for (uint64_t id = block.LowId; id <= block.HighId.value(); ++id) {
            const auto* entry = data.At<MESSAGE_RESOURCE_ENTRY>(pos);
            // An entry shorter than its own header would keep the walk where it is.
            if (!entry || entry->Length < sizeof(MESSAGE_RESOURCE_ENTRY)) {
                PrintTruncated(4);
                return true;
            }
            if (!budget.Spend(entry->Length)) {
                PrintResourceWorkStop(LegacyReport(), 4);
                return false;
            }
            ByteView text = data.Sub(pos + sizeof(MESSAGE_RESOURCE_ENTRY),
                                     entry->Length - sizeof(MESSAGE_RESOURCE_ENTRY));
            Print("    %08X: %s\n", static_cast<uint32_t>(id),
                  MessageText(text, entry->Flags & kUnicodeText).c_str());
            if (text.size() < entry->Length - sizeof(MESSAGE_RESOURCE_ENTRY)) {
                PrintTruncated(4);
                return true;
            }
            pos += entry->Length;
        }
    }
    if (blocks.size() < *count) PrintTruncated(4);
    return true;
}

}  // namespace tarsel
