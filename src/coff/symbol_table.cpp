// The COFF symbol table: cursors over the 18-byte records, the lookups by index and by
// value, and the listing.
#include "coff/symbol_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/listing_budget.h"
#include "common/name_tables.h"
#include "common/output.h"
#include "common/options.h"
#include "names/symbol_names.h"

namespace tarsel {


namespace {

constexpr uint64_t kRecordSize = sizeof(IMAGE_SYMBOL);
constexpr uint64_t kRecordSizeEx = sizeof(IMAGE_SYMBOL_EX);

constexpr uint8_t kClassExternal = 2;
constexpr uint8_t kClassStatic = 3;
constexpr uint8_t kClassFile = 103;
constexpr uint8_t kClassWeakExternal = 105;
constexpr uint32_t kSectionComdat = 0x00001000;  // IMAGE_SCN_LNK_COMDAT

// The search types of a weak external (IMAGE_WEAK_EXTERN_SEARCH_*, and the anti-dependency).
constexpr NamedValue kWeakExternSearchNames[] = {
    {1, "NOLIBRARY"},
    {2, "LIBRARY"},
    {3, "ALIAS"},
    {4, "ANTI_DEPENDENCY"},
};

// The COMDAT selection numbers (IMAGE_COMDAT_SELECT_*).
constexpr NamedValue kComdatSelectionNames[] = {
    {1, "NODUPLICATES"}, {2, "ANY"},     {3, "SAME_SIZE"}, {4, "EXACT_MATCH"},
    {5, "ASSOCIATIVE"},  {6, "LARGEST"}, {7, "NEWEST"},
};

constexpr const char* kStorageClassNames[] = {
    "NULL",         "AUTOMATIC",       "EXTERNAL",        "STATIC",           "REGISTER",
    "EXTERNAL_DEF", "LABEL",           "UNDEFINED_LABEL", "MEMBER_OF_STRUCT", "ARGUMENT",
    "STRUCT_TAG",   "MEMBER_OF_UNION", "UNION_TAG",       "TYPE_DEFINITION",  "UNDEFINED_STATIC",
    "ENUM_TAG",     "MEMBER_OF_ENUM",  "REGISTER_PARAM",  "BIT_FIELD",
};
// The classes from 100 on.
constexpr const char* kHighStorageClassNames[] = {
    "BLOCK", "FUNCTION", "END_OF_STRUCT", "FILE", "SECTION", "WEAK_EXTERNAL",
};
constexpr uint8_t kFirstHighClass = 100;
// With --modern, the published classes that the tables above leave unnamed.
constexpr NamedValue kModernExtraStorageClassNames[] = {
    {107, "CLR_TOKEN"},
    {255, "END_OF_FUNCTION"},
};

// The section column of the section numbers 0, -1 and -2, by their negation.
constexpr const char* kSpecialSectionNames[] = {"UNDEF", "ABS", "DEBUG"};

constexpr NamedValue kSpecialSectionNumbers[] = {
    {0xFFFE, "DEBUG"},
    {0xFFFF, "ABS"},
    {0x0000, "UNDEF"},
};

// A function definition auxiliary record.
struct AuxFunction {
    le32 TagIndex;
    le32 TotalSize;
    le32 PointerToLinenumber;
    le32 PointerToNextFunction;
    uint8_t Unused[2];
};
static_assert(sizeof(AuxFunction) == 18);

// A weak external's auxiliary record.
struct AuxWeakExternal {
    le32 TagIndex;
    le32 Characteristics;  // the search type
    uint8_t Unused[10];
};
static_assert(sizeof(AuxWeakExternal) == 18);

// A section definition auxiliary record.
struct AuxSection {
    le32 Length;
    le16 NumberOfRelocations;
    le16 NumberOfLinenumbers;
    le32 CheckSum;
    le16 Number;
    uint8_t Selection;
    uint8_t Unused[3];
};
static_assert(sizeof(AuxSection) == 18);

bool IsFunctionType(uint16_t type) {
    return (type & 0xF0) == 0x20;
}

// Symbols that FindSymbolByValue may answer with.
bool IsFunctionLike(uint8_t storageClass, uint16_t type) {
    return storageClass == kClassExternal || (storageClass == kClassStatic && type != 0);
}

// The section aux record's Number: sign-extended from 16 bits in an 18-byte table, joined
// with its high part (the two bytes after Selection) in a bigobj table.
uint32_t SectionAuxNumber(const AuxSection& aux, bool bigObj) {
    if (bigObj) {
        uint32_t high = uint32_t{aux.Unused[1]} | (uint32_t{aux.Unused[2]} << 8);
        return uint32_t{aux.Number} | (high << 16);
    }
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(aux.Number)));
}

// A name field laid out as a long name: four zero bytes, then the little-endian offset of
// the name in the string table. None for a name stored in place.
std::optional<uint32_t> StringTableNameOffset(const uint8_t* name) {
    if (name[0] | name[1] | name[2] | name[3]) return std::nullopt;
    return static_cast<uint32_t>(name[4]) | (static_cast<uint32_t>(name[5]) << 8) |
           (static_cast<uint32_t>(name[6]) << 16) | (static_cast<uint32_t>(name[7]) << 24);
}

void CopyText(const char* text, size_t length, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    size_t n = std::min(length, capacity - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

// ---- SymbolCursor ---------------------------------------------------------------------

const uint8_t* SymbolCursor::NameBytes() const {
    if (symbol_) return symbol_->Name;
    return symbolEx_ ? symbolEx_->Name : nullptr;
}

FileString SymbolCursor::NameText(uint64_t maxLength) {
    const uint8_t* name = NameBytes();
    if (!name) return FixedString("", 0);
    if (auto offset = StringTableNameOffset(name)) {
        return table_->file_.CString(table_->stringTable_ + *offset, maxLength);
    }
    std::memcpy(nameCopy_, name, 8);
    nameCopy_[8] = '\0';
    return FixedString(nameCopy_, 9);
}

const char* SymbolCursor::Name() {
    FileString s = NameText();
    if (!s.found) return kNullText;
    if (s.terminated) return s.data;
    unterminatedName_.assign(s.data, s.length);
    return unterminatedName_.c_str();
}

const char* SymbolCursor::TypeText() {
    FormatTo(typeText_, sizeof typeText_, "%04X", Type());
    return typeText_;
}

const char* StorageClassName(uint8_t c) {
    if (Options.modern) {
        if (const char* name = NameOf(kModernExtraStorageClassNames, c, nullptr)) return name;
    }
    if (c >= kFirstHighClass) return NameAt(kHighStorageClassNames, c - kFirstHighClass, nullptr);
    return NameAt(kStorageClassNames, c, nullptr);
}

const char* SymbolCursor::StorageClassText() const {
    if (!symbol_ && !symbolEx_) return "";
    const char* name = StorageClassName(StorageClass());
    return name ? name : "???";
}

bool SymbolCursor::Aux(SymbolAux& aux, uint64_t maxNameLength) const {
    if (NumberOfAuxSymbols() == 0) return false;
    aux = SymbolAux{};
    const ByteView& file = table_->file_;
    uint64_t auxOffset = table_->RecordOffset(uint64_t(index_) + 1);
    uint8_t storageClass = StorageClass();

    if (Options.modern && TodaysAux(auxOffset, aux)) return true;
    if (storageClass == kClassFile) {
        aux.kind = SymbolAux::Kind::FileName;
        if (auto offset = FileNameOffset()) {
            // Only what is shown is read: many FILE symbols can name one long string.
            aux.fileName = file.CString(table_->stringTable_ + *offset, maxNameLength);
            return true;
        }
        // The name fills the auxiliary records, NUL-padded; whatever of them lies in the
        // file is used.
        auto bytes = file.Bytes(auxOffset, table_->recordSize_ * NumberOfAuxSymbols());
        if (bytes.empty()) return false;
        FileString name = FixedString(bytes.data(), bytes.size());
        name.length = std::min<uint64_t>(name.length, maxNameLength);
        aux.fileName = name;
        return true;
    }
    if (storageClass == kClassExternal && IsFunctionType(Type())) {
        const auto* record = file.At<AuxFunction>(auxOffset);
        if (!record) return false;
        aux.kind = SymbolAux::Kind::Function;
        aux.tagIndex = record->TagIndex;
        aux.totalSize = record->TotalSize;
        aux.pointerToLinenumber = record->PointerToLinenumber;
        aux.pointerToNextFunction = record->PointerToNextFunction;
        return true;
    }
    if (storageClass == kClassStatic) {
        const auto* record = file.At<AuxSection>(auxOffset);
        if (!record) return false;
        aux.kind = SymbolAux::Kind::Section;
        // A negative Number (an associative COMDAT's debug section) shows as 8 digits.
        aux.number = SectionAuxNumber(*record, table_->IsBigObj());
        aux.length = record->Length;
        aux.numberOfRelocations = record->NumberOfRelocations;
        aux.numberOfLinenumbers = record->NumberOfLinenumbers;
        return true;
    }
    // Every other class, EXTERNAL symbols that are not functions included.
    aux.kind = SymbolAux::Kind::Unhandled;
    return true;
}

namespace {

// The listing's line for a decoded auxiliary record other than a file name (whose shown
// text the caller has).
void PrintAuxLine(Report& out, const SymbolAux& aux) {
    switch (aux.kind) {
        case SymbolAux::Kind::FileName:
            return;
        case SymbolAux::Kind::Function:
            out.Text("     * tag: %04X  size: %04X  Line #'s: %08X  next fn: %04X\n", aux.tagIndex,
                     aux.totalSize, aux.pointerToLinenumber, aux.pointerToNextFunction);
            return;
        case SymbolAux::Kind::Section:
            if (aux.comdat) {
                out.Text("     * Section: %04X  Len: %05X  Relocs: %04X  LineNums: %04X  "
                         "CheckSum: %08X  Assoc: %04X  Selection: %u (%s)\n",
                         aux.number, aux.length, unsigned{aux.numberOfRelocations},
                         unsigned{aux.numberOfLinenumbers}, aux.checkSum, aux.number,
                         unsigned{aux.selection},
                         NameOf(kComdatSelectionNames, aux.selection, "???"));
            } else {
                out.Text("     * Section: %04X  Len: %05X  Relocs: %04X  LineNums: %04X\n",
                         aux.number, aux.length, unsigned{aux.numberOfRelocations},
                         unsigned{aux.numberOfLinenumbers});
            }
            return;
        case SymbolAux::Kind::WeakExternal:
            out.Text("     * tag: %04X  search: %X (%s)\n", aux.tagIndex, aux.characteristics,
                     NameOf(kWeakExternSearchNames, aux.characteristics, "???"));
            return;
        case SymbolAux::Kind::Unhandled:
            out.Raw("     * <unhandled aux symbol>\n");
            return;
    }
}

// The decoded record's fields (data only), with its `kind`.
void ReportAuxData(Report& out, const SymbolAux& aux) {
    switch (aux.kind) {
        case SymbolAux::Kind::FileName:
            out.Datum("kind", Value::Text("file"));
            out.Datum("file_name", aux.fileName.found ? Value::FileText(aux.fileName.view())
                                                      : Value::None());
            return;
        case SymbolAux::Kind::Function:
            out.Datum("kind", Value::Text("function"));
            out.Datum("tag_index", Value::Uint(aux.tagIndex));
            out.Datum("total_size", Value::Uint(aux.totalSize));
            out.Datum("pointer_to_linenumber", Value::Uint(aux.pointerToLinenumber));
            out.Datum("pointer_to_next_function", Value::Uint(aux.pointerToNextFunction));
            return;
        case SymbolAux::Kind::Section:
            out.Datum("kind", Value::Text("section"));
            out.Datum("number", Value::Uint(aux.number));
            out.Datum("length", Value::Uint(aux.length));
            out.Datum("number_of_relocations", Value::Uint(aux.numberOfRelocations));
            out.Datum("number_of_linenumbers", Value::Uint(aux.numberOfLinenumbers));
            if (aux.comdat) {
                out.Datum("check_sum", Value::Uint(aux.checkSum));
                out.Datum("selection",
                          Value::Enum(aux.selection,
                                      NameOf(kComdatSelectionNames, aux.selection, nullptr)));
            }
            return;
        case SymbolAux::Kind::WeakExternal:
            out.Datum("kind", Value::Text("weak_external"));
            out.Datum("tag_index", Value::Uint(aux.tagIndex));
            out.Datum("characteristics",
                      Value::Enum(aux.characteristics,
                                  NameOf(kWeakExternSearchNames, aux.characteristics, nullptr)));
            return;
        case SymbolAux::Kind::Unhandled:
            out.Datum("kind", Value::Text("unhandled"));
            return;
    }
}

}  // namespace

std::optional<uint32_t> SymbolCursor::FileNameOffset() const {
    if (StorageClass() != kClassFile || NumberOfAuxSymbols() == 0) return std::nullopt;
    uint64_t auxOffset = table_->RecordOffset(uint64_t(index_) + 1);
    const auto* aux = table_->file_.At<IMAGE_SYMBOL>(auxOffset);
    if (!aux) return std::nullopt;
    // Laid out like a long symbol name: four zero bytes, then the offset. Offsets below 4
    // fall in the string table's size field and name nothing: such a record is an empty
    // name stored in place.
    std::optional<uint32_t> offset = StringTableNameOffset(aux->Name);
    if (offset && *offset < 4) return std::nullopt;
    return offset;
}

// The auxiliary records that today's producers write and the classic text leaves out:
// weak externals, and the COMDAT fields of section definitions. False for every other kind.
bool SymbolCursor::TodaysAux(uint64_t auxOffset, SymbolAux& aux) const {
    const ByteView& file = table_->file_;
    uint8_t storageClass = StorageClass();
    // The format's weak external is an undefined EXTERNAL symbol of value 0; producers also
    // mark it with the WEAK_EXTERNAL class.
    if (storageClass == kClassWeakExternal ||
        (storageClass == kClassExternal && SectionNumber32() == 0 && Value() == 0)) {
        const auto* record = file.At<AuxWeakExternal>(auxOffset);
        if (!record) return false;
        aux.kind = SymbolAux::Kind::WeakExternal;
        aux.tagIndex = record->TagIndex;
        aux.characteristics = record->Characteristics;
        return true;
    }
    if (storageClass != kClassStatic) return false;
    int32_t section = SectionNumber32();
    const auto& sections = table_->sections_;
    if (section < 1 || uint64_t(section) > sections.size() ||
        !(sections[section - 1].Characteristics & kSectionComdat)) {
        return false;
    }
    const auto* record = file.At<AuxSection>(auxOffset);
    if (!record) return false;
    aux.kind = SymbolAux::Kind::Section;
    aux.comdat = true;
    aux.number = SectionAuxNumber(*record, table_->IsBigObj());
    aux.length = record->Length;
    aux.numberOfRelocations = record->NumberOfRelocations;
    aux.numberOfLinenumbers = record->NumberOfLinenumbers;
    aux.checkSum = record->CheckSum;
    aux.selection = record->Selection;
    return true;
}

// Each accessor tests the 18-byte form first: the 20-byte one costs the common case one
// predictable branch.
uint32_t SymbolCursor::Value() const {
    if (symbol_) return symbol_->Value.value();
    return symbolEx_ ? symbolEx_->Value.value() : 0;
}
int16_t SymbolCursor::SectionNumber() const {
    return static_cast<int16_t>(static_cast<uint16_t>(SectionNumber32()));
}
int32_t SymbolCursor::SectionNumber32() const {
    if (symbol_) return static_cast<int16_t>(symbol_->SectionNumber.value());
    return symbolEx_ ? static_cast<int32_t>(symbolEx_->SectionNumber.value()) : 0;
}
uint16_t SymbolCursor::Type() const {
    if (symbol_) return symbol_->Type.value();
    return symbolEx_ ? symbolEx_->Type.value() : 0;
}
uint8_t SymbolCursor::StorageClass() const {
    if (symbol_) return symbol_->StorageClass;
    return symbolEx_ ? symbolEx_->StorageClass : 0;
}
uint8_t SymbolCursor::NumberOfAuxSymbols() const {
    if (symbol_) return symbol_->NumberOfAuxSymbols;
    return symbolEx_ ? symbolEx_->NumberOfAuxSymbols : 0;
}

// ---- SymbolTableView ------------------------------------------------------------------

SymbolTableView::SymbolTableView(ByteView file, uint64_t firstSymbol, uint32_t symbolCount,
                                 SymbolRecordForm form)
    : file_(file),
      recordSize_(form == SymbolRecordForm::BigObj ? kRecordSizeEx : kRecordSize),
      firstSymbol_(firstSymbol),
      symbolCount_(symbolCount),
      stringTable_(firstSymbol + recordSize_ * symbolCount),
      fittingCount_(static_cast<uint32_t>(
          std::min<uint64_t>(symbolCount, file.From(firstSymbol).size() / recordSize_))) {}

void SymbolTableView::Place(SymbolCursor& cursor, uint32_t index) const {
    cursor.table_ = this;
    cursor.index_ = index;
    if (recordSize_ == kRecordSize) {
        cursor.symbol_ = file_.At<IMAGE_SYMBOL>(RecordOffset(index));
    } else {
        cursor.symbolEx_ = file_.At<IMAGE_SYMBOL_EX>(RecordOffset(index));
    }
    cursor.nameCopy_[0] = '\0';
}

std::unique_ptr<SymbolCursor> SymbolTableView::CursorAt(uint32_t index) const {
    if (!RecordFits(index)) return nullptr;
    std::unique_ptr<SymbolCursor> cursor(new (std::nothrow) SymbolCursor);
    if (!cursor) return nullptr;
    Place(*cursor, index);
    return cursor;
}

std::unique_ptr<SymbolCursor> SymbolTableView::Next(std::unique_ptr<SymbolCursor> cursor) const {
    if (!cursor) return CursorAt(0);
    // The next symbol record follows this one's auxiliary records.
    uint64_t next = uint64_t(cursor->index_) + 1 + cursor->NumberOfAuxSymbols();
    if (next >= fittingCount_) return nullptr;
    Place(*cursor, static_cast<uint32_t>(next));
    return cursor;
}

std::unique_ptr<SymbolCursor> SymbolTableView::SymbolAt(uint32_t index) const {
    return CursorAt(index);
}

bool SymbolTableView::SymbolAt(uint32_t index, SymbolCursor& cursor) const {
    if (!RecordFits(index)) return false;
    Place(cursor, index);
    return true;
}

void SymbolTableView::BuildValueIndex() const {
    valueIndexBuilt_ = true;
    if (recordSize_ == kRecordSize) {
        auto records = file_.Span<IMAGE_SYMBOL>(firstSymbol_, fittingCount_);
        // The same walk as Next: symbol records only, auxiliary records skipped.
        for (uint64_t i = 0; i < records.size();
             i += 1 + uint64_t(records[i].NumberOfAuxSymbols)) {
            const IMAGE_SYMBOL& s = records[i];
            if (IsFunctionLike(s.StorageClass, s.Type)) {
                valueIndex_.emplace_back(s.Value.value(), static_cast<uint32_t>(i));
            }
        }
    } else {
        auto records = file_.Span<IMAGE_SYMBOL_EX>(firstSymbol_, fittingCount_);
        for (uint64_t i = 0; i < records.size();
             i += 1 + uint64_t(records[i].NumberOfAuxSymbols)) {
            const IMAGE_SYMBOL_EX& s = records[i];
            if (IsFunctionLike(s.StorageClass, s.Type)) {
                valueIndex_.emplace_back(s.Value.value(), static_cast<uint32_t>(i));
            }
        }
    }
    std::sort(valueIndex_.begin(), valueIndex_.end());
}

bool SymbolTableView::FindSymbolByRva(uint32_t rva, SymbolCursor& cursor) const {
    if (!rvaIndexBuilt_) {
        rvaIndexBuilt_ = true;
        SymbolCursor walk;
        for (uint64_t i = 0; i < fittingCount_;) {
            Place(walk, static_cast<uint32_t>(i));
            int32_t section = walk.SectionNumber32();
            if (IsFunctionLike(walk.StorageClass(), walk.Type()) && section >= 1 &&
                uint64_t(section) <= sections_.size()) {
                uint32_t address = sections_[section - 1].VirtualAddress + walk.Value();
                rvaIndex_.emplace_back(address, static_cast<uint32_t>(i));
            }
            i += 1 + uint64_t(walk.NumberOfAuxSymbols());
        }
        std::sort(rvaIndex_.begin(), rvaIndex_.end());
    }
    auto it = std::lower_bound(rvaIndex_.begin(), rvaIndex_.end(),
                               std::pair<uint32_t, uint32_t>(rva, 0));
    if (it == rvaIndex_.end() || it->first != rva) return false;
    Place(cursor, it->second);
    return true;
}

std::optional<uint32_t> SymbolTableView::FirstIndexWithValue(uint32_t value) const {
    if (!valueIndexBuilt_) BuildValueIndex();
    auto it = std::lower_bound(valueIndex_.begin(), valueIndex_.end(),
                               std::pair<uint32_t, uint32_t>(value, 0));
    if (it == valueIndex_.end() || it->first != value) return std::nullopt;
    return it->second;
}

bool SymbolTableView::FindSymbolByValue(uint32_t value, SymbolCursor& cursor) const {
    std::optional<uint32_t> index = FirstIndexWithValue(value);
    if (index) Place(cursor, *index);
    return index.has_value();
}

std::unique_ptr<SymbolCursor> SymbolTableView::FindSymbolByValue(uint32_t value) const {
    std::optional<uint32_t> index = FirstIndexWithValue(value);
    return index ? CursorAt(*index) : nullptr;
}

// ---- Free routines --------------------------------------------------------------------

void SectionNumberText32(int32_t sectionNumber, char* buffer, size_t capacity) {
    if (sectionNumber >= -2 && sectionNumber <= 0) {
        SectionNumberText(static_cast<int16_t>(sectionNumber), buffer, capacity);
    } else {
        FormatTo(buffer, capacity, "%X", static_cast<uint32_t>(sectionNumber));
    }
}

void SectionNumberText(int16_t sectionNumber, char* buffer, size_t capacity) {
    auto n = static_cast<uint16_t>(sectionNumber);
    const char* special = NameOf(kSpecialSectionNumbers, n, nullptr);
    if (special) {
        CopyText(special, std::strlen(special), buffer, capacity);
    } else {
        FormatTo(buffer, capacity, "%X", static_cast<unsigned>(n));
    }
}

bool CopySymbolNameByIndex(const SymbolTableView* table, uint32_t index, char* buffer,
                           size_t capacity) {
    if (!table) return false;
    auto cursor = table->SymbolAt(index);
    if (!cursor) return false;
    // Only what fits is read: many line-number entries can name one symbol whose long name
    // runs on for most of the file.
    FileString name = cursor->NameText(capacity == 0 ? 0 : capacity - 1);
    if (name.found) {
        CopyText(name.data, name.length, buffer, capacity);
    } else {
        CopyText(kNullText, std::strlen(kNullText), buffer, capacity);
    }
    return true;
}

namespace {

// The copy of a name that the file does not terminate, for the demangler.
std::string g_unterminatedName;

}  // namespace

PresentedName PresentName(const FileString& name) {
    if (!name.found) return {Value::None(), Value::None(), kNullText};
    const char* raw = name.data;
    if (!name.terminated) {
        g_unterminatedName.assign(name.data, name.length);
        raw = g_unterminatedName.c_str();
    }
    // The same steps as ShownSymbolName, keeping the presented form apart.
    const char* presented = PresentSymbolName(raw);
    Value demangled = Value::None();
    if (presented != raw && std::strcmp(presented, raw) != 0) {
        demangled = Value::FileText(presented);
    }
    return {Value::FileText(name.view()), demangled, ShownCString(presented)};
}

void ReportNameData(Report& out, const PresentedName& name) {
    out.Datum("name", name.name);
    if (name.demangled.kind != Value::Kind::Null) out.Datum("demangled", name.demangled);
}

void PrintSymbolTable(Report& out, const SymbolTableView& table) {
    out.Field("number_of_symbols", Value::Uint(table.SymbolCount()),
              "Symbol Table - %X entries  (* = auxillary symbol)\n", table.SymbolCount());
    out.Raw(
        "Indx Sectn Value    Type  Storage  Name\n"
        "---- ----- -------- ----- -------  --------\n");
    auto list = out.List("symbols");
    char fileName[1024];  // a FILE symbol's name as shown, cut to the buffer
    SymbolAux aux;
    // Many records can name one long string-table name, and a short mangled name can
    // demangle to a long text: the names shown are charged to a budget.
    ListingBudget budget(table.File());
    for (auto cursor = table.Next(nullptr); cursor; cursor = table.Next(std::move(cursor))) {
        PresentedName name = PresentName(cursor->NameText());
        if (!budget.SpendText(std::strlen(name.shown))) {
            out.Truncated();
            return;
        }
        int32_t sectionNumber = cursor->SectionNumber32();
        uint8_t storageClass = cursor->StorageClass();
        const char* className = StorageClassName(storageClass);
        const char* shownClass = className ? className : "???";
        auto item = out.Item();
        out.Datum("index", Value::Uint(cursor->Index()));
        out.Datum("section_number", Value::Int(sectionNumber));
        out.Datum("value", Value::Uint(cursor->Value()));
        out.Datum("type", Value::Uint(cursor->Type()));
        out.Datum("storage_class", Value::Enum(storageClass, className));
        ReportNameData(out, name);
        out.Datum("number_of_aux_symbols", Value::Uint(cursor->NumberOfAuxSymbols()));
        // The section column as SectionNumberText (or SectionNumberText32) gives it, and
        // the Type as TypeText, formatted in the row itself.
        if (sectionNumber >= -2 && sectionNumber <= 0) {
            out.Text("%04X %5s %08X  %04X %-8s %s\n", cursor->Index(),
                     kSpecialSectionNames[-sectionNumber], cursor->Value(),
                     unsigned{cursor->Type()}, shownClass, name.shown);
        } else {
            uint32_t shownNumber = table.IsBigObj()
                                       ? static_cast<uint32_t>(sectionNumber)
                                       : static_cast<uint16_t>(sectionNumber);
            out.Text("%04X %5X %08X  %04X %-8s %s\n", cursor->Index(), shownNumber,
                     cursor->Value(), unsigned{cursor->Type()}, shownClass, name.shown);
        }
        if (cursor->NumberOfAuxSymbols() == 0 || !cursor->Aux(aux, sizeof fileName - 1)) continue;
        const char* fileText = nullptr;
        if (aux.kind == SymbolAux::Kind::FileName) {
            if (aux.fileName.found) {
                CopyText(aux.fileName.data, aux.fileName.length, fileName, sizeof fileName);
            } else {
                CopyText(kNullText, std::strlen(kNullText), fileName, sizeof fileName);
            }
            fileText = ShownCString(fileName);
            // A file name from the string table is a name like the others: many FILE
            // symbols can share one.
            if (cursor->FileNameOffset() && !budget.SpendText(std::strlen(fileText))) {
                out.Truncated();
                return;
            }
        }
        auto auxList = out.List("aux");
        auto auxItem = out.Item();
        ReportAuxData(out, aux);
        if (fileText) {
            out.Text("     * %s\n", fileText);
        } else {
            PrintAuxLine(out, aux);
        }
    }
    if (table.RunsPastEnd()) out.Truncated();
}

}  // namespace tarsel
