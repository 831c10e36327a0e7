// The .NET metadata tables (ECMA-335 II.22) as the "#~" stream lays them out (II.24.2.6):
// the columns of each table, the widths that the heap sizes and the row counts give them,
// and where each table and row lies in the stream. Every read is bounded by the stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/byte_view.h"

namespace tarsel {

// Table numbers (the top byte of a metadata token).
enum MetadataTable : uint8_t {
    kModuleTable = 0x00,
    kTypeRefTable = 0x01,
    kTypeDefTable = 0x02,
    kFieldTable = 0x04,
    kMethodDefTable = 0x06,
    kParamTable = 0x08,
    kMemberRefTable = 0x0A,
    kDeclSecurityTable = 0x0E,
    kEventTable = 0x14,
    kPropertyTable = 0x17,
    kModuleRefTable = 0x1A,
    kTypeSpecTable = 0x1B,
    kAssemblyTable = 0x20,
    kAssemblyRefTable = 0x23,
    kFileTable = 0x26,
    kExportedTypeTable = 0x27,
    kManifestResourceTable = 0x28,
    kNestedClassTable = 0x29,
    kGenericParamTable = 0x2A,
    kMethodSpecTable = 0x2B,
    kGenericParamConstraintTable = 0x2C,
};

// The coded indexes of II.24.2.6.
enum class CodedIndex : uint8_t {
    TypeDefOrRef,
    HasConstant,
    HasCustomAttribute,
    HasFieldMarshal,
    HasDeclSecurity,
    MemberRefParent,
    HasSemantics,
    MethodDefOrRef,
    MemberForwarded,
    Implementation,
    CustomAttributeType,
    ResolutionScope,
    TypeOrMethodDef,
};

// What a column holds.
enum class ColumnKind : uint8_t {
    Fixed2,  // two bytes (also Constant.Type: one byte and a padding byte)
    Fixed4,
    String,  // an index into #Strings
    Guid,    // an index into #GUID
    Blob,    // an index into #Blob
    Table,   // an index into the table `arg`
    Coded,   // a coded index of kind `arg`
};

struct MetadataColumn {
    ColumnKind kind;
    uint8_t arg = 0;
};

// The name and columns of table `id`, or a null name for a number the format does not define.
struct MetadataTableSchema {
    const char* name = nullptr;
    std::span<const MetadataColumn> columns;
};
MetadataTableSchema TableSchema(unsigned id);

// A coded index decoded: the table it points into and the 1-based row (0: none).
struct CodedReference {
    bool valid = false;  // false: a tag that names no table
    uint8_t table = 0;
    uint32_t row = 0;
};
CodedReference DecodeCodedIndex(CodedIndex kind, uint32_t value);

// The heap size flags of the "#~" header.
constexpr uint8_t kHeapStringsWide = 0x01;
constexpr uint8_t kHeapGuidWide = 0x02;
constexpr uint8_t kHeapBlobWide = 0x04;
// Four bytes of extra data follow the row counts (written by the runtime's own tools).
constexpr uint8_t kHeapExtraData = 0x40;

constexpr unsigned kMaxTables = 64;
constexpr unsigned kMaxColumns = 9;

// The layout of a "#~" (or "#-") stream.
class MetadataTableStream {
public:
    // False when the header or its row counts do not fit in the stream.
    bool Parse(ByteView stream);

    uint8_t MajorVersion() const { return major_; }
    uint8_t MinorVersion() const { return minor_; }
    uint8_t HeapSizes() const { return heapSizes_; }
    uint64_t Valid() const { return valid_; }
    uint64_t Sorted() const { return sorted_; }
    bool Present(unsigned table) const { return table < kMaxTables && (valid_ >> table) & 1; }
    uint32_t Rows(unsigned table) const { return table < kMaxTables ? rows_[table] : 0; }
    uint32_t RowSize(unsigned table) const { return table < kMaxTables ? rowSize_[table] : 0; }
    // Where the table begins in the stream; none after a table whose layout is not known.
    std::optional<uint64_t> TableOffset(unsigned table) const;
    // True when every present table lies wholly inside the stream.
    bool AllTablesFit() const { return allFit_; }
    // How many rows of the table lie inside the stream (at most Rows()).
    uint32_t RowsInStream(unsigned table) const;

    // Column `column` of 1-based row `row`; none when the row lies outside the table or the
    // stream.
    std::optional<uint32_t> Cell(unsigned table, uint32_t row, unsigned column) const;

private:
    ByteView stream_;
    uint8_t major_ = 0;
    uint8_t minor_ = 0;
    uint8_t heapSizes_ = 0;
    uint64_t valid_ = 0;
    uint64_t sorted_ = 0;
    uint32_t rows_[kMaxTables] = {};
    uint32_t rowSize_[kMaxTables] = {};
    uint8_t columnOffset_[kMaxTables][kMaxColumns + 1] = {};
    uint64_t offset_[kMaxTables] = {};
    bool located_[kMaxTables] = {};
    bool allFit_ = false;
};

}  // namespace tarsel
