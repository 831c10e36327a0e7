// The columns of the metadata tables (ECMA-335 II.22), the coded indexes (II.24.2.6) and the
// layout of the "#~" stream they give.
#include "image/dotnet_tables.h"

#include <bit>

#include "common/le_types.h"

namespace tarsel {
namespace {

using K = ColumnKind;
using C = CodedIndex;

// Works out where every metadata table, row and column lies, since the stream stores only row
// counts and the widths depend on them. Constant schemas list the columns by table number, and a
// second set lists the tables each coded index can reach. Parse reads the header and counts, turns
// the schemas into column offsets, row sizes and table offsets, and keeps them in the object.
// TableOffset, RowsInStream and Cell answer from that stored layout, so Parse has to succeed
// first.
constexpr MetadataColumn F2{K::Fixed2};
constexpr MetadataColumn F4{K::Fixed4};
constexpr MetadataColumn S{K::String};
constexpr MetadataColumn G{K::Guid};
constexpr MetadataColumn B{K::Blob};
// The argument is the number of the table pointed at, whose row count decides whether the column
// takes 2 or 4 bytes.
constexpr MetadataColumn T(uint8_t table) { return {K::Table, table}; }
// The enumerator is stored in the same byte that T uses for a table number; the column kind tells
// Parse which of the two it is, and Parse casts it back.
constexpr MetadataColumn X(CodedIndex kind) { return {K::Coded, static_cast<uint8_t>(kind)}; }

// II.22.30 Module ... II.22.21 GenericParamConstraint, in table-number order.
constexpr MetadataColumn kModule[] = {F2, S, G, G, G};
constexpr MetadataColumn kTypeRef[] = {X(C::ResolutionScope), S, S};
// With narrow heaps and small target tables a row takes 4 + 2 + 2 + 2 + 2 + 2 = 14 bytes; if only
// the string heap is wide, the two string columns bring it to 18.
constexpr MetadataColumn kTypeDef[] = {F4, S, S, X(C::TypeDefOrRef), T(kFieldTable),
                                       T(kMethodDefTable)};
constexpr MetadataColumn kFieldPtr[] = {T(kFieldTable)};
constexpr MetadataColumn kField[] = {F2, S, B};
constexpr MetadataColumn kMethodPtr[] = {T(kMethodDefTable)};
constexpr MetadataColumn kMethodDef[] = {F4, F2, F2, S, B, T(kParamTable)};
constexpr MetadataColumn kParamPtr[] = {T(kParamTable)};
constexpr MetadataColumn kParam[] = {F2, F2, S};
constexpr MetadataColumn kInterfaceImpl[] = {T(kTypeDefTable), X(C::TypeDefOrRef)};
constexpr MetadataColumn kMemberRef[] = {X(C::MemberRefParent), S, B};
constexpr MetadataColumn kConstant[] = {F2, X(C::HasConstant), B};
constexpr MetadataColumn kCustomAttribute[] = {X(C::HasCustomAttribute),
                                               X(C::CustomAttributeType), B};
constexpr MetadataColumn kFieldMarshal[] = {X(C::HasFieldMarshal), B};
constexpr MetadataColumn kDeclSecurity[] = {F2, X(C::HasDeclSecurity), B};
constexpr MetadataColumn kClassLayout[] = {F2, F4, T(kTypeDefTable)};
constexpr MetadataColumn kFieldLayout[] = {F4, T(kFieldTable)};
constexpr MetadataColumn kStandAloneSig[] = {B};
constexpr MetadataColumn kEventMap[] = {T(kTypeDefTable), T(kEventTable)};
constexpr MetadataColumn kEventPtrColumns[] = {T(kEventTable)};
constexpr MetadataColumn kEvent[] = {F2, S, X(C::TypeDefOrRef)};
constexpr MetadataColumn kPropertyMap[] = {T(kTypeDefTable), T(kPropertyTable)};
constexpr MetadataColumn kPropertyPtrColumns[] = {T(kPropertyTable)};
constexpr MetadataColumn kProperty[] = {F2, S, B};
constexpr MetadataColumn kMethodSemantics[] = {F2, T(kMethodDefTable), X(C::HasSemantics)};
constexpr MetadataColumn kMethodImpl[] = {T(kTypeDefTable), X(C::MethodDefOrRef),
                                          X(C::MethodDefOrRef)};
constexpr MetadataColumn kModuleRef[] = {S};
constexpr MetadataColumn kTypeSpec[] = {B};
constexpr MetadataColumn kImplMap[] = {F2, X(C::MemberForwarded), S, T(kModuleRefTable)};
constexpr MetadataColumn kFieldRva[] = {F4, T(kFieldTable)};
constexpr MetadataColumn kEncLog[] = {F4, F4};
constexpr MetadataColumn kEncMap[] = {F4};
constexpr MetadataColumn kAssembly[] = {F4, F2, F2, F2, F2, F4, B, S, S};
constexpr MetadataColumn kAssemblyProcessor[] = {F4};
constexpr MetadataColumn kAssemblyOs[] = {F4, F4, F4};
// With every variable column wide this row takes 28 bytes, as does an Assembly row; no other
// schema here is wider.
constexpr MetadataColumn kAssemblyRef[] = {F2, F2, F2, F2, F4, B, S, S, B};
constexpr MetadataColumn kAssemblyRefProcessor[] = {F4, T(kAssemblyRefTable)};
constexpr MetadataColumn kAssemblyRefOs[] = {F4, F4, F4, T(kAssemblyRefTable)};
constexpr MetadataColumn kFile[] = {F4, S, B};
constexpr MetadataColumn kExportedType[] = {F4, F4, S, S, X(C::Implementation)};
constexpr MetadataColumn kManifestResource[] = {F4, F4, S, X(C::Implementation)};
constexpr MetadataColumn kNestedClass[] = {T(kTypeDefTable), T(kTypeDefTable)};
constexpr MetadataColumn kGenericParam[] = {F2, F2, X(C::TypeOrMethodDef), S};
constexpr MetadataColumn kMethodSpec[] = {X(C::MethodDefOrRef), B};
constexpr MetadataColumn kGenericParamConstraint[] = {T(kGenericParamTable), X(C::TypeDefOrRef)};

// The position in this array is the table number, so the entries have to stay in number order,
// including the pointer and edit-and-continue tables.
constexpr MetadataTableSchema kSchemas[] = {
    {"Module", kModule},
    {"TypeRef", kTypeRef},
    {"TypeDef", kTypeDef},
    {"FieldPtr", kFieldPtr},
    {"Field", kField},
    {"MethodPtr", kMethodPtr},
    {"MethodDef", kMethodDef},
    {"ParamPtr", kParamPtr},
    {"Param", kParam},
    {"InterfaceImpl", kInterfaceImpl},
    {"MemberRef", kMemberRef},
    {"Constant", kConstant},
    {"CustomAttribute", kCustomAttribute},
    {"FieldMarshal", kFieldMarshal},
    {"DeclSecurity", kDeclSecurity},
    {"ClassLayout", kClassLayout},
    {"FieldLayout", kFieldLayout},
    {"StandAloneSig", kStandAloneSig},
    {"EventMap", kEventMap},
    {"EventPtr", kEventPtrColumns},
    {"Event", kEvent},
    {"PropertyMap", kPropertyMap},
    {"PropertyPtr", kPropertyPtrColumns},
    {"Property", kProperty},
    {"MethodSemantics", kMethodSemantics},
    {"MethodImpl", kMethodImpl},
    {"ModuleRef", kModuleRef},
    {"TypeSpec", kTypeSpec},
    {"ImplMap", kImplMap},
    {"FieldRVA", kFieldRva},
    {"EncLog", kEncLog},
    {"EncMap", kEncMap},
    {"Assembly", kAssembly},
    {"AssemblyProcessor", kAssemblyProcessor},
    {"AssemblyOS", kAssemblyOs},
    {"AssemblyRef", kAssemblyRef},
    {"AssemblyRefProcessor", kAssemblyRefProcessor},
    {"AssemblyRefOS", kAssemblyRefOs},
    {"File", kFile},
    {"ExportedType", kExportedType},
    {"ManifestResource", kManifestResource},
    {"NestedClass", kNestedClass},
    {"GenericParam", kGenericParam},
    {"MethodSpec", kMethodSpec},
    {"GenericParamConstraint", kGenericParamConstraint},
};
// Checks the number of entries only; two swapped entries would still compile and give both tables
// the wrong layout.
static_assert(std::size(kSchemas) == kGenericParamConstraintTable + 1);

// The tables a coded index can point at, by tag; kNoTable marks a tag that names none.
constexpr uint8_t kNoTable = 0xFF;
constexpr uint8_t kTypeDefOrRef[] = {kTypeDefTable, kTypeRefTable, kTypeSpecTable};
constexpr uint8_t kHasConstant[] = {kFieldTable, kParamTable, kPropertyTable};
// The position is the tag, so the order differs from table-number order. The 22 entries need 5 tag
// bits, and tags 22 to 31 fall outside the list and decode as invalid.
constexpr uint8_t kHasCustomAttribute[] = {
    kMethodDefTable, kFieldTable,        kTypeRefTable,     kTypeDefTable,
    kParamTable,     0x09 /*InterfaceImpl*/, kMemberRefTable, kModuleTable,
    kDeclSecurityTable, kPropertyTable,  kEventTable,       0x11 /*StandAloneSig*/,
    kModuleRefTable, kTypeSpecTable,     kAssemblyTable,    kAssemblyRefTable,
    kFileTable,      kExportedTypeTable, kManifestResourceTable, kGenericParamTable,
    kGenericParamConstraintTable, kMethodSpecTable};
constexpr uint8_t kHasFieldMarshal[] = {kFieldTable, kParamTable};
constexpr uint8_t kHasDeclSecurity[] = {kTypeDefTable, kMethodDefTable, kAssemblyTable};
constexpr uint8_t kMemberRefParent[] = {kTypeDefTable, kTypeRefTable, kModuleRefTable,
                                        kMethodDefTable, kTypeSpecTable};
constexpr uint8_t kHasSemantics[] = {kEventTable, kPropertyTable};
constexpr uint8_t kMethodDefOrRef[] = {kMethodDefTable, kMemberRefTable};
constexpr uint8_t kMemberForwarded[] = {kFieldTable, kMethodDefTable};
constexpr uint8_t kImplementation[] = {kFileTable, kAssemblyRefTable, kExportedTypeTable};
// The kNoTable entries hold the places of unused tags, so that MethodDef stays at tag 2 and
// MemberRef at tag 3.
constexpr uint8_t kCustomAttributeType[] = {kNoTable, kNoTable, kMethodDefTable,
                                            kMemberRefTable, kNoTable};
constexpr uint8_t kResolutionScope[] = {kModuleTable, kModuleRefTable, kAssemblyRefTable,
                                        kTypeRefTable};
constexpr uint8_t kTypeOrMethodDef[] = {kTypeDefTable, kMethodDefTable};

// The low tagBits bits of a coded index select an entry of tables and the bits above them are the
// row. The list may be shorter than the tag range, so a tag has to be checked against its size.
struct CodedIndexSchema {
    uint8_t tagBits;
    std::span<const uint8_t> tables;
};

// In the order of CodedIndex.
constexpr CodedIndexSchema kCodedIndexes[] = {
    {2, kTypeDefOrRef},   {2, kHasConstant},     {5, kHasCustomAttribute},
    {1, kHasFieldMarshal}, {2, kHasDeclSecurity}, {3, kMemberRefParent},
    {1, kHasSemantics},   {1, kMethodDefOrRef},  {1, kMemberForwarded},
    {2, kImplementation}, {3, kCustomAttributeType}, {2, kResolutionScope},
    {1, kTypeOrMethodDef},
};
// Fails the build when an enumerator up to TypeOrMethodDef lacks its entry; the order itself is
// not checked.
static_assert(std::size(kCodedIndexes) == static_cast<size_t>(CodedIndex::TypeOrMethodDef) + 1);

constexpr uint64_t kHeaderSize = 24;  // Reserved, versions, HeapSizes, Reserved, Valid, Sorted

// Laid directly over the stream bytes, so the fields must stay in file order and without padding;
// the size check below guards this.
struct TableStreamHeader {
    le32 Reserved;
    uint8_t MajorVersion;
    uint8_t MinorVersion;
    uint8_t HeapSizes;
    uint8_t Reserved2;
    le64 Valid;
    le64 Sorted;
};
static_assert(sizeof(TableStreamHeader) == kHeaderSize);

}  // namespace

// A number past the last schema gives an empty one, whose missing name is how Parse recognises a
// table it cannot measure.
MetadataTableSchema TableSchema(unsigned id) {
    return id < std::size(kSchemas) ? kSchemas[id] : MetadataTableSchema{};
}

// Splits a coded index into table and row. For TypeDefOrRef, 13 is binary 1101: tag 1 selects
// TypeRef and 13 >> 2 gives row 3. A tag beyond the list or marked kNoTable returns the reference
// unset. The row is not compared with the table's row count, and it can be 0 in a valid result.
CodedReference DecodeCodedIndex(CodedIndex kind, uint32_t value) {
    const CodedIndexSchema& c = kCodedIndexes[static_cast<size_t>(kind)];
    uint32_t tag = value & ((1u << c.tagBits) - 1);
    CodedReference r;
    if (tag >= c.tables.size() || c.tables[tag] == kNoTable) return r;
    r.valid = true;
    r.table = c.tables[tag];
    r.row = value >> c.tagBits;
    return r;
}

// Returns false only when the header or a row count is cut off. Tables that run past the end of
// the stream, or that cannot be located, still give true and are recorded in allFit_.
bool MetadataTableStream::Parse(ByteView stream) {
    stream_ = stream;
    const auto* h = stream.At<TableStreamHeader>(0);
    if (!h) return false;
    major_ = h->MajorVersion;
    minor_ = h->MinorVersion;
    heapSizes_ = h->HeapSizes;
    valid_ = h->Valid;
    sorted_ = h->Sorted;
    uint64_t at = kHeaderSize;
    // Only present tables have a count, packed in table-number order: with tables 0, 2 and 6
    // present, the counts lie at 24, 28 and 32 and the rows start at 36. All counts are needed
    // before any width is computed, because a column can refer to a higher-numbered table.
    for (unsigned t = 0; t < kMaxTables; ++t) {
        if (!Present(t)) continue;
        const auto* count = stream.At<le32>(at);
        if (!count) return false;
        rows_[t] = *count;
        at += 4;
    }
    // The flag announces four more bytes between the counts and the first table; without this step
    // every table offset would be 4 too low.
    if (heapSizes_ & kHeapExtraData) at += 4;

    // Rows are numbered from 1, so 65535 rows still fit a 2-byte index and 65536 need 4.
    auto tableIndexWidth = [this](unsigned table) -> uint8_t {
        return rows_[table] < (1u << 16) ? 2 : 4;
    };
    // The tag takes part of the 16 bits, and the largest reachable table sets the width for all
    // references of this kind. With 2 tag bits, 14 remain for the row: 16383 rows keep the index
    // at 2 bytes, 16384 widen it to 4.
    auto codedWidth = [this](CodedIndex kind) -> uint8_t {
        const CodedIndexSchema& c = kCodedIndexes[static_cast<size_t>(kind)];
        uint32_t largest = 0;
        for (uint8_t table : c.tables) {
            if (table != kNoTable && rows_[table] > largest) largest = rows_[table];
        }
        return largest < (1u << (16 - c.tagBits)) ? 2 : 4;
    };
    auto width = [&](const MetadataColumn& column) -> uint8_t {
        switch (column.kind) {
            case K::Fixed2: return 2;
            case K::Fixed4: return 4;
            case K::String: return heapSizes_ & kHeapStringsWide ? 4 : 2;
            case K::Guid: return heapSizes_ & kHeapGuidWide ? 4 : 2;
            case K::Blob: return heapSizes_ & kHeapBlobWide ? 4 : 2;
            case K::Table: return tableIndexWidth(column.arg);
            case K::Coded: return codedWidth(static_cast<CodedIndex>(column.arg));
        }
        // Reached only by a kind outside the enumeration, as the switch covers the ones the
        // schemas use.
        return 4;
    };

    // Tables follow one another in number order; past a present table whose columns the
    // format does not define, nothing can be located.
    allFit_ = true;
    // Once cleared it stays false, since the unknown size of one table hides the start of all
    // later ones.
    bool located = true;
    for (unsigned t = 0; t < kMaxTables; ++t) {
        MetadataTableSchema schema = TableSchema(t);
        // A byte is enough, as the widest row defined above is 28 bytes.
        uint8_t offset = 0;
        for (size_t c = 0; c < schema.columns.size(); ++c) {
            columnOffset_[t][c] = offset;
            offset = static_cast<uint8_t>(offset + width(schema.columns[c]));
        }
        // The extra entry after the last column holds the row size, so that Cell can get the width
        // of any column, the last included, by subtracting neighbouring offsets.
        columnOffset_[t][schema.columns.size()] = offset;
        rowSize_[t] = offset;
        if (!Present(t)) continue;
        if (!schema.name) located = false;
        located_[t] = located;
        offset_[t] = at;
        if (!located) {
            allFit_ = false;
            continue;
        }
        // Multiplied in 64 bits because a 32-bit row count times the row size can exceed 32 bits.
        // The loop goes on after an overrun, so later tables still get the offset that the counts
        // imply.
        at += uint64_t{rows_[t]} * rowSize_[t];
        if (at > stream.size()) allFit_ = false;
    }
    return true;
}

// Empty for an absent table or one behind an undefined table. An offset that is returned can still
// lie past the end of the stream.
std::optional<uint64_t> MetadataTableStream::TableOffset(unsigned table) const {
    if (!Present(table) || !located_[table]) return std::nullopt;
    return offset_[table];
}

// Counts the whole rows that the stream really holds, at most the declared count. With 100 bytes,
// a table at 40, 14-byte rows and 10 declared, 60 / 14 gives 4.
uint32_t MetadataTableStream::RowsInStream(unsigned table) const {
    auto offset = TableOffset(table);
    // The offset is compared before the subtraction below, which is unsigned and would wrap
    // around; a row size of 0 would divide by zero.
    if (!offset || rowSize_[table] == 0 || *offset > stream_.size()) return 0;
    uint64_t fits = (stream_.size() - *offset) / rowSize_[table];
    return fits < rows_[table] ? static_cast<uint32_t>(fits) : rows_[table];
}

// Rows count from 1 and columns from 0. For 14-byte TypeDef rows, row 3, column 1 lies at the
// table offset + 28 + 4. The row is checked against the declared count, so a row cut off by the
// end of the stream is caught by the read itself and also gives no value.
std::optional<uint32_t> MetadataTableStream::Cell(unsigned table, uint32_t row,
                                                  unsigned column) const {
    auto offset = TableOffset(table);
    MetadataTableSchema schema = TableSchema(table);
    if (!offset || row == 0 || row > rows_[table] || column >= schema.columns.size()) {
        return std::nullopt;
    }
    uint64_t at = *offset + uint64_t{row - 1} * rowSize_[table] + columnOffset_[table][column];
    // Parse gives every column 2 or 4 bytes, so anything other than 2 is read as 4; the narrow
    // value is widened without sign.
    unsigned size = columnOffset_[table][column + 1] - columnOffset_[table][column];
    if (size == 2) {
        const auto* v = stream_.At<le16>(at);
        if (v) return uint32_t{v->value()};
    } else if (const auto* v = stream_.At<le32>(at)) {
        return v->value();
    }
    return std::nullopt;
}

}  // namespace tarsel
