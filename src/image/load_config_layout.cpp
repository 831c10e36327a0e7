// The later load configuration fields and their reader.
#include "image/load_config_layout.h"

#include <cstring>

#include "common/le_types.h"
#include "common/pe_format.h"
#include "common/rva_lookup.h"

namespace tarsel {
namespace {

// name, PE32 offset and width, PE32+ offset and width.
constexpr LoadConfigField kLaterFields[] = {
    {"SecurityCookie", 60, 4, 88, 8},
    {"SEHandlerTable", 64, 4, 96, 8},
    {"SEHandlerCount", 68, 4, 104, 8},
    {"GuardCFCheckFunctionPointer", 72, 4, 112, 8},
    {"GuardCFDispatchFunctionPointer", 76, 4, 120, 8},
    {"GuardCFFunctionTable", 80, 4, 128, 8},
    {"GuardCFFunctionCount", 84, 4, 136, 8},
    {"GuardFlags", 88, 4, 144, 4},
    {"CodeIntegrity.Flags", 92, 2, 148, 2},
    {"CodeIntegrity.Catalog", 94, 2, 150, 2},
    {"CodeIntegrity.CatalogOffset", 96, 4, 152, 4},
    {"CodeIntegrity.Reserved", 100, 4, 156, 4},
    {"GuardAddressTakenIatEntryTable", 104, 4, 160, 8},
    {"GuardAddressTakenIatEntryCount", 108, 4, 168, 8},
    {"GuardLongJumpTargetTable", 112, 4, 176, 8},
    {"GuardLongJumpTargetCount", 116, 4, 184, 8},
    {"DynamicValueRelocTable", 120, 4, 192, 8},
    {"CHPEMetadataPointer", 124, 4, 200, 8},
    {"GuardRFFailureRoutine", 128, 4, 208, 8},
    {"GuardRFFailureRoutineFunctionPointer", 132, 4, 216, 8},
    {"DynamicValueRelocTableOffset", 136, 4, 224, 4},
    {"DynamicValueRelocTableSection", 140, 2, 228, 2},
    {"Reserved2", 142, 2, 230, 2},
    {"GuardRFVerifyStackPointerFunctionPointer", 144, 4, 232, 8},
    {"HotPatchTableOffset", 148, 4, 240, 4},
    {"Reserved3", 152, 4, 244, 4},
    {"EnclaveConfigurationPointer", 156, 4, 248, 8},
    {"VolatileMetadataPointer", 160, 4, 256, 8},
    {"GuardEHContinuationTable", 164, 4, 264, 8},
    {"GuardEHContinuationCount", 168, 4, 272, 8},
    {"GuardXFGCheckFunctionPointer", 172, 4, 280, 8},
    {"GuardXFGDispatchFunctionPointer", 176, 4, 288, 8},
    {"GuardXFGTableDispatchFunctionPointer", 180, 4, 296, 8},
    {"CastGuardOsDeterminedFailureMode", 184, 4, 304, 8},
    {"GuardMemcpyFunctionPointer", 188, 4, 312, 8},
};

// The table continues the fixed structures without a gap and ends where the published
// structures end (192 and 320 bytes).
constexpr bool Contiguous() {
    uint32_t at32 = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32);
    uint32_t at64 = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64);
    for (const auto& f : kLaterFields) {
        if (f.offset32 != at32 || f.offset64 != at64) return false;
        at32 += f.size32;
        at64 += f.size64;
    }
    return at32 == 192 && at64 == 320;
}
static_assert(Contiguous());

}  // namespace

std::span<const LoadConfigField> LaterLoadConfigFields() {
    return kLaterFields;
}

template <class W>
std::optional<LoadConfigReader> LoadConfigReader::Locate(const PeImage<W>& image) {
    uint32_t rva = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG).VirtualAddress;
    if (rva == 0) return std::nullopt;
    auto offset = RvaToPointer(rva, image);
    if (!offset) return std::nullopt;
    return LoadConfigReader(image.File(), *offset, W::kIsPe32Plus);
}
template std::optional<LoadConfigReader> LoadConfigReader::Locate(const PeImage<Pe32>&);
template std::optional<LoadConfigReader> LoadConfigReader::Locate(const PeImage<Pe64>&);

LoadConfigReader::LoadConfigReader(ByteView file, uint64_t offset, bool pe32plus)
    : file_(file), offset_(offset), pe32plus_(pe32plus) {}

std::optional<uint32_t> LoadConfigReader::Size() const {
    if (const auto* size = file_.At<le32>(offset_)) return size->value();
    return std::nullopt;
}

bool LoadConfigReader::InsideSize(const LoadConfigField& f) const {
    auto size = Size();
    return size && uint32_t{FieldOffset(f)} + FieldSize(f) <= *size;
}

std::optional<uint64_t> LoadConfigReader::Value(const LoadConfigField& f) const {
    if (!InsideSize(f)) return std::nullopt;
    // The offset may pass the end of the file: Bytes clips it, and a short span is refused.
    auto bytes = file_.Bytes(offset_ + FieldOffset(f), FieldSize(f));
    if (bytes.size() != FieldSize(f)) return std::nullopt;
    uint64_t v = 0;
    for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
    return v;
}

std::optional<uint64_t> LoadConfigReader::Value(const char* name) const {
    for (const auto& f : kLaterFields) {
        if (std::strcmp(f.name, name) == 0) return Value(f);
    }
    return std::nullopt;
}

}  // namespace tarsel
