// Accelerator tables: 8-byte entries, the last one marked in its flags.
#include "resources/accelerators.h"

#include <string>

#include "common/le_types.h"
#include "common/name_tables.h"
#include "common/output.h"

namespace tarsel {
namespace {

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
    for (const auto& e : entries) {
        std::string names;
        ForEachSetFlag(kAcceleratorFlagNames, e.fFlags, [&](const char* name) {
            names += ' ';
            names += name;
        });
        Print("    flags %04X  key %04X  id %u%s%s\n", e.fFlags.value(), e.wAnsi.value(),
              e.wId.value(), names.empty() ? "" : " ", names.c_str());
        if (e.fFlags & kLastEntry) return;
    }
    PrintTruncated(4);
}

}  // namespace tarsel
