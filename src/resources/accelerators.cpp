// Accelerator tables: 8-byte entries, the last one marked in its flags.
#include "resources/accelerators.h"

#include "common/le_types.h"
#include "common/name_tables.h"

namespace tarsel {
namespace {

// Lists an accelerator table by walking its packed little-endian records from the start of the
// resource until one has the end bit set. The walk relies on that bit because the resource stores
// no entry count.
struct ACCELTABLEENTRY {
    le16 fFlags;
    le16 wAnsi;
    le16 wId;
    le16 padding;
};
static_assert(sizeof(ACCELTABLEENTRY) == 8);

constexpr uint16_t kLastEntry = 0x80;

constexpr NamedValue kAcceleratorFlagNames[] = {
    {0x01, "VIRTKEY"}, {0x02, "NOINVERT"}, {0x04, "SHIFT"}, {0x08, "CONTROL"}, {0x10, "ALT"},
};

}  // namespace

void PrintAccelerators(Report& out, const ResourceBytes& resource) {
    auto entries = resource.bytes.Span<ACCELTABLEENTRY>(0, UINT64_MAX);
    auto list = out.List("entries");
    for (const auto& e : entries) {
        auto item = out.Item();
        uint16_t flags = e.fFlags;
        out.Field("flags", Value::Flags(flags, kAcceleratorFlagNames), "    flags %04X", flags);
        out.Field("ansi", Value::Uint(e.wAnsi), "  key %04X", e.wAnsi.value());
        out.Field("id", Value::Uint(e.wId), "  id %u", e.wId.value());
        bool named = false;
        // Two spaces set the first name off from the ID, one space separates the rest.
        ForEachSetFlag(kAcceleratorFlagNames, flags, [&](const char* name) {
            out.Text(named ? " %s" : "  %s", name);
            named = true;
        });
        out.Raw("\n");
        if (flags & kLastEntry) return;
    }
    // Reached only when no entry read carries the end bit, as with an empty resource.
    out.Truncated(4);
}

}  // namespace tarsel
