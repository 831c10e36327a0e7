// The load configuration's fields and their reader.
#include "image/load_config_layout.h"

#include <cstddef>
#include <cstring>

#include "common/le_types.h"
#include "common/pe_format.h"

namespace tarsel {
namespace {

using Part = LoadConfigPart;
using Shape = LoadConfigShape;

// label, key, part, shape, {PE32 offset and width, PE32+ offset and width}.
// clang-format off
constexpr LoadConfigField kFields[] = {
    {"Size:", "size", Part::Size, Shape::Hex, {0, 4, 0, 4}},
    {"TimeDateStamp:", "time_date_stamp", Part::Fixed, Shape::Stamp, {4, 4, 4, 4}},
    {"Version:", nullptr, Part::Fixed, Shape::Version, {8, 4, 8, 4}},
    {"GlobalFlagsClear:", "global_flags_clear", Part::Fixed, Shape::Hex, {12, 4, 12, 4}},
    {"GlobalFlagsSet:", "global_flags_set", Part::Fixed, Shape::Hex, {16, 4, 16, 4}},
    {"CriticalSectionDefaultTimeout:", "critical_section_default_timeout", Part::Fixed,
     Shape::Hex, {20, 4, 20, 4}},
    {"DeCommitFreeBlockThreshold:", "de_commit_free_block_threshold", Part::Fixed, Shape::Hex,
     {24, 4, 24, 8}},
    {"DeCommitTotalFreeThreshold:", "de_commit_total_free_threshold", Part::Fixed, Shape::Hex,
     {28, 4, 32, 8}},
    {"LockPrefixTable:", "lock_prefix_table", Part::Fixed, Shape::Hex, {32, 4, 40, 8}},
    {"MaximumAllocationSize:", "maximum_allocation_size", Part::Fixed, Shape::Hex,
     {36, 4, 48, 8}},
    {"VirtualMemoryThreshold:", "virtual_memory_threshold", Part::Fixed, Shape::Hex,
     {40, 4, 56, 8}},
    {"ProcessHeapFlags:", "process_heap_flags", Part::Fixed, Shape::Hex, {44, 4, 72, 4}},
    {"ProcessAffinityMask:", "process_affinity_mask", Part::Fixed, Shape::Hex, {48, 4, 64, 8}},
    {"CSDVersion:", "csd_version", Part::Fixed, Shape::Decimal, {52, 2, 76, 2}},
    {"DependentLoadFlags:", "dependent_load_flags", Part::FixedModern, Shape::LoadFlags,
     {54, 2, 78, 2}},
    {"EditList:", "edit_list", Part::Fixed, Shape::Hex, {56, 4, 80, 8}},
    {"SecurityCookie:", "security_cookie", Part::Later, Shape::Hex, {60, 4, 88, 8}},
    {"SEHandlerTable:", "se_handler_table", Part::Later, Shape::Hex, {64, 4, 96, 8}},
    {"SEHandlerCount:", "se_handler_count", Part::Later, Shape::Hex, {68, 4, 104, 8}},
    {"GuardCFCheckFunctionPointer:", "guard_cf_check_function_pointer", Part::Later, Shape::Hex,
     {72, 4, 112, 8}},
    {"GuardCFDispatchFunctionPointer:", "guard_cf_dispatch_function_pointer", Part::Later,
     Shape::Hex, {76, 4, 120, 8}},
    {"GuardCFFunctionTable:", "guard_cf_function_table", Part::Later, Shape::Hex,
     {80, 4, 128, 8}},
    {"GuardCFFunctionCount:", "guard_cf_function_count", Part::Later, Shape::Hex,
     {84, 4, 136, 8}},
    {"GuardFlags:", "guard_flags", Part::Later, Shape::GuardFlags, {88, 4, 144, 4}},
    {"CodeIntegrity.Flags:", "code_integrity_flags", Part::Later, Shape::Hex, {92, 2, 148, 2}},
    {"CodeIntegrity.Catalog:", "code_integrity_catalog", Part::Later, Shape::Hex,
     {94, 2, 150, 2}},
    {"CodeIntegrity.CatalogOffset:", "code_integrity_catalog_offset", Part::Later, Shape::Hex,
     {96, 4, 152, 4}},
    {"CodeIntegrity.Reserved:", "code_integrity_reserved", Part::Later, Shape::Hex,
     {100, 4, 156, 4}},
    {"GuardAddressTakenIatEntryTable:", "guard_address_taken_iat_entry_table", Part::Later,
     Shape::Hex, {104, 4, 160, 8}},
    {"GuardAddressTakenIatEntryCount:", "guard_address_taken_iat_entry_count", Part::Later,
     Shape::Hex, {108, 4, 168, 8}},
    {"GuardLongJumpTargetTable:", "guard_long_jump_target_table", Part::Later, Shape::Hex,
     {112, 4, 176, 8}},
    {"GuardLongJumpTargetCount:", "guard_long_jump_target_count", Part::Later, Shape::Hex,
     {116, 4, 184, 8}},
    {"DynamicValueRelocTable:", "dynamic_value_reloc_table", Part::Later, Shape::Hex,
     {120, 4, 192, 8}},
    {"CHPEMetadataPointer:", "chpe_metadata_pointer", Part::Later, Shape::Hex, {124, 4, 200, 8}},
    {"GuardRFFailureRoutine:", "guard_rf_failure_routine", Part::Later, Shape::Hex,
     {128, 4, 208, 8}},
    {"GuardRFFailureRoutineFunctionPointer:", "guard_rf_failure_routine_function_pointer",
     Part::Later, Shape::Hex, {132, 4, 216, 8}},
    {"DynamicValueRelocTableOffset:", "dynamic_value_reloc_table_offset", Part::Later,
     Shape::Hex, {136, 4, 224, 4}},
    {"DynamicValueRelocTableSection:", "dynamic_value_reloc_table_section", Part::Later,
     Shape::Hex, {140, 2, 228, 2}},
    {"Reserved2:", "reserved2", Part::Later, Shape::Hex, {142, 2, 230, 2}},
    {"GuardRFVerifyStackPointerFunctionPointer:",
     "guard_rf_verify_stack_pointer_function_pointer", Part::Later, Shape::Hex,
     {144, 4, 232, 8}},
    {"HotPatchTableOffset:", "hot_patch_table_offset", Part::Later, Shape::Hex, {148, 4, 240, 4}},
    {"Reserved3:", "reserved3", Part::Later, Shape::Hex, {152, 4, 244, 4}},
    {"EnclaveConfigurationPointer:", "enclave_configuration_pointer", Part::Later, Shape::Hex,
     {156, 4, 248, 8}},
    {"VolatileMetadataPointer:", "volatile_metadata_pointer", Part::Later, Shape::Hex,
     {160, 4, 256, 8}},
    {"GuardEHContinuationTable:", "guard_eh_continuation_table", Part::Later, Shape::Hex,
     {164, 4, 264, 8}},
    {"GuardEHContinuationCount:", "guard_eh_continuation_count", Part::Later, Shape::Hex,
     {168, 4, 272, 8}},
    {"GuardXFGCheckFunctionPointer:", "guard_xfg_check_function_pointer", Part::Later,
     Shape::Hex, {172, 4, 280, 8}},
    {"GuardXFGDispatchFunctionPointer:", "guard_xfg_dispatch_function_pointer", Part::Later,
     Shape::Hex, {176, 4, 288, 8}},
    {"GuardXFGTableDispatchFunctionPointer:", "guard_xfg_table_dispatch_function_pointer",
     Part::Later, Shape::Hex, {180, 4, 296, 8}},
    {"CastGuardOsDeterminedFailureMode:", "cast_guard_os_determined_failure_mode", Part::Later,
     Shape::Hex, {184, 4, 304, 8}},
    {"GuardMemcpyFunctionPointer:", "guard_memcpy_function_pointer", Part::Later, Shape::Hex,
     {188, 4, 312, 8}},
};
// clang-format on

constexpr bool SameText(const char* a, const char* b) {
    // The arguments may be null: two nulls compare equal, a null and a text do not, and neither is
    // dereferenced.
    if (!a || !b) return a == b;
    // Stops at the first difference or at the end of a. If b ends first, its zero differs from the
    // character in a, so neither pointer runs past its terminator.
    for (; *a && *a == *b; ++a, ++b) {
    }
    // Equal only when both stopped on their terminators: "Size" against "Size:" stops at zero
    // versus ':' and gives false.
    return *a == *b;
}

// Searches the table by label during compilation, so that the checks below test the same rows the
// reader uses at run time. The first match wins, so labels have to stay unique, and changing a
// label here means changing it in its check too.
constexpr FieldPlace PlaceOf(const char* label) {
    for (const auto& f : kFields) {
        if (SameText(f.label, label)) return f.place;
    }
    return {};
}

// The fixed fields lie where the structures place them (PE32+ has ProcessAffinityMask
// before ProcessHeapFlags).
constexpr bool At(const char* label, size_t offset, size_t size, bool pe32plus) {
    // Both the offset and the width must agree: "ProcessHeapFlags:" has to give 44 and 4 for PE32,
    // 72 and 4 for PE32+.
    FieldPlace p = PlaceOf(label);
    return p.Offset(pe32plus) == offset && p.Size(pe32plus) == size;
}
// Compares one table row with the member of both structures, so a mistyped offset or width stops
// the build instead of printing a wrong value. FIELD is the member's name, LABEL the row's text
// with its colon.
#define TARSEL_CHECK_FIELD(FIELD, LABEL)                                    \
    static_assert(At(LABEL, offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, FIELD), \
                     sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32::FIELD), false)); \
    static_assert(At(LABEL, offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, FIELD), \
                     sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64::FIELD), true))
// These checks reach only as far as EditList, the last fixed field; the rows after it are held in
// place by LaterFieldsContiguous.
TARSEL_CHECK_FIELD(Size, "Size:");
TARSEL_CHECK_FIELD(TimeDateStamp, "TimeDateStamp:");
TARSEL_CHECK_FIELD(GlobalFlagsClear, "GlobalFlagsClear:");
TARSEL_CHECK_FIELD(GlobalFlagsSet, "GlobalFlagsSet:");
TARSEL_CHECK_FIELD(CriticalSectionDefaultTimeout, "CriticalSectionDefaultTimeout:");
TARSEL_CHECK_FIELD(DeCommitFreeBlockThreshold, "DeCommitFreeBlockThreshold:");
TARSEL_CHECK_FIELD(DeCommitTotalFreeThreshold, "DeCommitTotalFreeThreshold:");
TARSEL_CHECK_FIELD(LockPrefixTable, "LockPrefixTable:");
TARSEL_CHECK_FIELD(MaximumAllocationSize, "MaximumAllocationSize:");
TARSEL_CHECK_FIELD(VirtualMemoryThreshold, "VirtualMemoryThreshold:");
TARSEL_CHECK_FIELD(ProcessHeapFlags, "ProcessHeapFlags:");
TARSEL_CHECK_FIELD(ProcessAffinityMask, "ProcessAffinityMask:");
TARSEL_CHECK_FIELD(CSDVersion, "CSDVersion:");
TARSEL_CHECK_FIELD(DependentLoadFlags, "DependentLoadFlags:");
TARSEL_CHECK_FIELD(EditList, "EditList:");
#undef TARSEL_CHECK_FIELD
// The Version line spans MajorVersion and MinorVersion.
static_assert(At("Version:", offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, MajorVersion), 4, false));
// MinorVersion directly follows the two bytes of MajorVersion at 8, so one little-endian 4-byte
// read holds the major number in its low half and the minor in its high half: 0x00020001 prints as
// 1.2. ReportField splits the value that way.
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, MinorVersion) == 10);
static_assert(At("Version:", offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, MajorVersion), 4, true));
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, MinorVersion) == 10);

// Where a part comes in the table: the fixed fields shown with --modern lie among the
// others.
constexpr int Rank(Part part) {
    // FixedModern has a higher enumerator value than Fixed, so without this mapping EditList, a
    // Fixed row after the FixedModern DependentLoadFlags, would count as a step backwards in the
    // order check.
    return part == Part::FixedModern ? static_cast<int>(Part::Fixed) : static_cast<int>(part);
}

// The later fields continue the fixed structures without a gap and end where the
// published structures end (192 and 320 bytes); the parts come in order.
constexpr bool LaterFieldsContiguous() {
    // The running ends start where the fixed structures stop, 60 and 88 bytes, which is where
    // SecurityCookie must begin.
    uint32_t at32 = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32);
    uint32_t at64 = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64);
    int previous = Rank(Part::Size);
    for (const auto& f : kFields) {
        // PrintLoadConfig leaves its loop at the first later field beyond Size, so a fixed row
        // placed after a later one could go unprinted.
        if (Rank(f.part) < previous) return false;
        previous = Rank(f.part);
        if (f.part != Part::Later) continue;
        // Each later row must begin exactly where the one before it ended, in both widths, so a
        // gap, an overlap or a swapped pair fails. GuardFlags at 88 and 144 with 4 bytes, for
        // example, puts CodeIntegrity.Flags at 92 and 148.
        if (f.place.offset32 != at32 || f.place.offset64 != at64) return false;
        at32 += f.place.size32;
        at64 += f.place.size64;
    }
    // The totals catch a row missing at the end, which the loop cannot notice: the last row gives
    // 188 + 4 = 192 and 312 + 8 = 320.
    return at32 == 192 && at64 == 320;
}
static_assert(LaterFieldsContiguous());

// Counts without the terminator, in a form that can run inside a static_assert; text must not be
// null.
constexpr int Length(const char* text) {
    int n = 0;
    while (text[n]) ++n;
    return n;
}

constexpr int LongestLaterLabel() {
    int longest = 0;
    for (const auto& f : kFields) {
        // The fixed labels are left out because they are padded to their own 30 columns.
        if (f.part == Part::Later && Length(f.label) > longest) longest = Length(f.label);
    }
    return longest;
}
// GuardRFVerifyStackPointerFunctionPointer: sets the column.
static_assert(LongestLaterLabel() == 41);

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const LoadConfigField> LoadConfigFields() {
    return kFields;
}

int LaterLabelWidth() {
    return LongestLaterLabel();
}

template <class W>
std::optional<LoadConfigReader> LoadConfigReader::Locate(const PeImage<W>& image) {
    // Only the directory's position is resolved here and no field is read. A directory cut short
    // by the end of the file can therefore still give a reader, and the shortage shows when a
    // field is read.
    auto offset = DirectoryOffset(image, IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG);
    if (!offset) return std::nullopt;
    return LoadConfigReader(image.File(), *offset, W::kIsPe32Plus);
}
// The template's body is in this source file, so other files can link only against the widths
// instantiated here.
template std::optional<LoadConfigReader> LoadConfigReader::Locate(const PeImage<Pe32>&);
template std::optional<LoadConfigReader> LoadConfigReader::Locate(const PeImage<Pe64>&);

// The offset is a position in the file, not an RVA; the field places are added to it.
LoadConfigReader::LoadConfigReader(ByteView file, uint64_t offset, bool pe32plus)
    : file_(file), offset_(offset), pe32plus_(pe32plus) {}

std::optional<uint32_t> LoadConfigReader::Size() const {
    // Size is the first field in both widths, so it needs no place from the table. It is read anew
    // at each call.
    if (const auto* size = file_.At<le32>(offset_)) return size->value();
    return std::nullopt;
}

bool LoadConfigReader::InsideSize(const LoadConfigField& f) const {
    // The fixed fields, DependentLoadFlags and Size itself pass even when Size is zero or cannot
    // be read.
    if (f.part != Part::Later) return true;
    auto size = Size();
    // A Size that cannot be read covers no later field. A field ending exactly at Size still
    // counts: in PE32 a Size of 64 admits SecurityCookie (60 to 64) but not SEHandlerTable (64 to
    // 68).
    return size && f.place.End(pe32plus_) <= *size;
}

std::optional<uint64_t> LoadConfigReader::InFile(const LoadConfigField& f) const {
    // Values of 2, 4 or 8 bytes all come back widened to 64 bits. Size is deliberately not
    // consulted: PrintLoadConfig asks InsideSize first, and so can end quietly at Size but add the
    // truncation note when the file ends.
    return ReadLittleEndian(file_, offset_ + f.place.Offset(pe32plus_), f.place.Size(pe32plus_));
}

std::optional<uint64_t> LoadConfigReader::Value(const LoadConfigField& f) const {
    // Both bounds give the same empty result, so a caller that must tell them apart has to use
    // InsideSize and InFile itself.
    if (!InsideSize(f)) return std::nullopt;
    return InFile(f);
}

std::optional<uint64_t> LoadConfigReader::Value(const char* key) const {
    for (const auto& f : kFields) {
        // The Version row has a null key, which strcmp must not receive; that row cannot be found
        // by key. The key passed in must not be null either.
        if (f.key && std::strcmp(f.key, key) == 0) return Value(f);
    }
    // An unknown key gives the same empty result as an absent field, so a misspelt key looks like
    // a directory without that field.
    return std::nullopt;
}

}  // namespace tarsel
