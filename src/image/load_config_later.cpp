// The load configuration fields after EditList: each one that lies wholly inside the
// directory's own Size, in published order, and the names of the GuardFlags bits.
#include "image/load_config_later.h"

#include <cinttypes>
#include <cstring>

#include "common/name_tables.h"
#include "common/output.h"

namespace tarsel {
namespace {

// The IMAGE_GUARD_* bits of GuardFlags; the top four bits hold the stride of the guard
// function table instead.
constexpr NamedValue kGuardFlagNames[] = {
    {0x00000100, "CF_INSTRUMENTED"},
    {0x00000200, "CFW_INSTRUMENTED"},
    {0x00000400, "CF_FUNCTION_TABLE_PRESENT"},
    {0x00000800, "SECURITY_COOKIE_UNUSED"},
    {0x00001000, "PROTECT_DELAYLOAD_IAT"},
    {0x00002000, "DELAYLOAD_IAT_IN_ITS_OWN_SECTION"},
    {0x00004000, "CF_EXPORT_SUPPRESSION_INFO_PRESENT"},
    {0x00008000, "CF_ENABLE_EXPORT_SUPPRESSION"},
    {0x00010000, "CF_LONGJUMP_TABLE_PRESENT"},
    {0x00020000, "RF_INSTRUMENTED"},
    {0x00040000, "RF_ENABLE"},
    {0x00080000, "RF_STRICT"},
    {0x00100000, "RETPOLINE_PRESENT"},
    {0x00400000, "EH_CONTINUATION_TABLE_PRESENT"},
    {0x00800000, "XFG_ENABLED"},
    {0x01000000, "CASTGUARD_PRESENT"},
    {0x02000000, "MEMCPY_PRESENT"},
};
constexpr uint32_t kFunctionTableSizeMask = 0xF0000000;
constexpr unsigned kFunctionTableSizeShift = 28;

void PrintGuardFlagLines(uint32_t flags) {
    // The size nibble is not a flag: it is shown as the stride below.
    ForEachSetFlagOrBit(kGuardFlagNames, flags, 8, [](const char* name) { Print("    %s\n", name); },
                        kFunctionTableSizeMask);
    // Each entry of the guard function table is an RVA followed by this many extra bytes.
    uint32_t extra = (flags & kFunctionTableSizeMask) >> kFunctionTableSizeShift;
    if (extra != 0 || (flags & kGuardCfFunctionTablePresent)) {
        Print("    function table stride: %u bytes\n", 4 + extra);
    }
}

}  // namespace

void PrintLoadConfigSize(Report& out, uint32_t size) {
    PrintLabelLine("Size:", " %X\n", size);
}

void PrintLaterLoadConfigFields(Report& out, const LoadConfigReader& lc) {
    for (const LoadConfigField& f : LaterLoadConfigFields()) {
        if (!lc.InsideSize(f)) break;  // the fields lie in order: none later fits either
        auto value = lc.Value(f);
        if (!value) {
            PrintTruncated();
            break;
        }
        char label[64];
        FormatTo(label, sizeof label, "%s:", f.name);
        PrintLabelLine(label, " %" PRIX64 "\n", *value);
        if (std::strcmp(f.name, "GuardFlags") == 0)
            PrintGuardFlagLines(static_cast<uint32_t>(*value));
    }
}

}  // namespace tarsel
