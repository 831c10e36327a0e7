// The names of the GuardFlags and DependentLoadFlags bits and the guard function table's
// stride.
#include "image/load_config_later.h"

#include "common/name_tables.h"

namespace tarsel {
namespace {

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

// The directories the loader searches for the image's own imports (the LoadLibraryEx
// search flags); the other bits have no meaning here and print as numbers.
constexpr NamedValue kDependentLoadFlagNames[] = {
    {0x0100, "DLL_LOAD_DIR"},
    {0x0200, "APPLICATION_DIR"},
    {0x0400, "USER_DIRS"},
    {0x0800, "SYSTEM32"},
    {0x1000, "DEFAULT_DIRS"},
    {0x4000, "SYSTEM32_NO_FORWARDER"},
};

}  // namespace

std::span<const NamedValue> GuardFlagNames() {
    return kGuardFlagNames;
}

void ReportGuardFlagLines(Report& out, uint32_t flags) {
    // The size nibble is not a flag: it is shown as the stride below.
    ForEachSetFlagOrBit(
        kGuardFlagNames, flags, 8, [&out](const char* name) { out.Text("    %s\n", name); },
        kFunctionTableSizeMask);
    // Each entry of the guard function table is an RVA followed by this many extra bytes.
    uint32_t extra = GuardTableExtraBytes(flags);
    if (extra != 0 || (flags & kGuardCfFunctionTablePresent)) {
        out.Field("guard_cf_function_table_stride", Value::Uint(4 + extra),
                  "    function table stride: %u bytes\n", 4 + extra);
    }
}

uint32_t GuardTableExtraBytes(uint32_t guardFlags) {
    return (guardFlags & kFunctionTableSizeMask) >> kFunctionTableSizeShift;
}

std::span<const NamedValue> DependentLoadFlagNames() {
    return kDependentLoadFlagNames;
}

void ReportDependentLoadFlagLines(Report& out, uint16_t flags) {
    ForEachSetFlagOrBit(kDependentLoadFlagNames, flags, 4,
                        [&out](const char* name) { out.Text("    %s\n", name); });
}

}  // namespace tarsel
