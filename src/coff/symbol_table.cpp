// The COFF symbol table: cursors over the 18-byte records, the lookups by index and by
// value, and the listing.
#include "coff/symbol_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/listing_budget.h"
#include "common/name_tables.h"
#include "common/output.h"
#include "names/symbol_names.h"

namespace tarsel {

SymbolTableView* fileSymbolTable = nullptr;

namespace {

constexpr uint64_t kRecordSize = sizeof(IMAGE_SYMBOL);

constexpr uint8_t kClassExternal = 2;
constexpr uint8_t kClassStatic = 3;
constexpr uint8_t kClassFile = 103;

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
bool IsFunctionLike(const IMAGE_SYMBOL& s) {
    return s.StorageClass == kClassExternal || (s.StorageClass == kClassStatic && s.Type != 0);
}

void CopyText(const char* text, size_t length, char* buffer, size_t capacity) {
    if (capacity == 0) return;
    size_t n = std::min(length, capacity - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

// ---- SymbolCursor ---------------------------------------------------------------------

FileString SymbolCursor::NameText(uint64_t maxLength) {
    if (!symbol_) return FixedString("", 0);
    const uint8_t* name = symbol_->Name;
    if (name[0] | name[1] | name[2] | name[3]) {
        std::memcpy(nameCopy_, name, 8);
        nameCopy_[8] = '\0';
        return FixedString(nameCopy_, 9);
    }
    uint32_t offset = static_cast<uint32_t>(name[4]) | (static_cast<uint32_t>(name[5]) << 8) |
                      (static_cast<uint32_t>(name[6]) << 16) |
                      (static_cast<uint32_t>(name[7]) << 24);
    return table_->file_.CString(table_->stringTable_ + offset, maxLength);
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

const char* SymbolCursor::StorageClassText() const {
    if (!symbol_) return "";
    uint8_t c = symbol_->StorageClass;
    if (c >= kFirstHighClass) return NameAt(kHighStorageClassNames, c - kFirstHighClass, "???");
    return NameAt(kStorageClassNames, c, "???");
}

bool SymbolCursor::AuxText(char* buffer, size_t capacity) const {
    if (!symbol_ || symbol_->NumberOfAuxSymbols == 0 || capacity == 0) return false;
    const ByteView& file = table_->file_;
    uint64_t auxOffset = table_->firstSymbol_ + kRecordSize * (uint64_t(index_) + 1);

    if (symbol_->StorageClass == kClassFile) {
        // The name fills the auxiliary records, NUL-padded; whatever of them lies in the
        // file is used.
        auto bytes = file.Bytes(auxOffset, kRecordSize * symbol_->NumberOfAuxSymbols);
        if (bytes.empty()) return false;
        const char* text = reinterpret_cast<const char*>(bytes.data());
        const void* nul = std::memchr(text, 0, bytes.size());
        size_t length =
            nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : bytes.size();
        CopyText(text, length, buffer, capacity);
        return true;
    }
    if (symbol_->StorageClass == kClassExternal && IsFunctionType(symbol_->Type)) {
        const auto* aux = file.At<AuxFunction>(auxOffset);
        if (!aux) return false;
        FormatTo(buffer, capacity, "tag: %04X  size: %04X  Line #'s: %08X  next fn: %04X",
                 aux->TagIndex.value(), aux->TotalSize.value(), aux->PointerToLinenumber.value(),
                 aux->PointerToNextFunction.value());
        return true;
    }
    if (symbol_->StorageClass == kClassStatic) {
        const auto* aux = file.At<AuxSection>(auxOffset);
        if (!aux) return false;
        // A negative Number (an associative COMDAT's debug section) shows as 8 digits.
        auto number =
            static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(aux->Number)));
        FormatTo(buffer, capacity, "Section: %04X  Len: %05X  Relocs: %04X  LineNums: %04X", number,
                 aux->Length.value(), aux->NumberOfRelocations.value(),
                 aux->NumberOfLinenumbers.value());
        return true;
    }
    // Every other class, EXTERNAL symbols that are not functions included.
    CopyText("<unhandled aux symbol>", 22, buffer, capacity);
    return true;
}

uint32_t SymbolCursor::Value() const {
    return symbol_ ? symbol_->Value.value() : 0;
}
int16_t SymbolCursor::SectionNumber() const {
    return symbol_ ? static_cast<int16_t>(symbol_->SectionNumber.value()) : 0;
}
uint16_t SymbolCursor::Type() const {
    return symbol_ ? symbol_->Type.value() : 0;
}
uint8_t SymbolCursor::StorageClass() const {
    return symbol_ ? symbol_->StorageClass : 0;
}
uint8_t SymbolCursor::NumberOfAuxSymbols() const {
    return symbol_ ? symbol_->NumberOfAuxSymbols : 0;
}

// ---- SymbolTableView ------------------------------------------------------------------

SymbolTableView::SymbolTableView(ByteView file, uint64_t firstSymbol, uint32_t symbolCount)
    : file_(file),
      firstSymbol_(firstSymbol),
      symbolCount_(symbolCount),
      stringTable_(firstSymbol + kRecordSize * symbolCount),
      fittingCount_(
          static_cast<uint32_t>(file.Span<IMAGE_SYMBOL>(firstSymbol, symbolCount).size())) {}

void SymbolTableView::Place(SymbolCursor& cursor, uint32_t index) const {
    cursor.table_ = this;
    cursor.index_ = index;
    cursor.symbol_ = file_.At<IMAGE_SYMBOL>(firstSymbol_ + kRecordSize * index);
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
    cursor->index_ = static_cast<uint32_t>(next);
    cursor->symbol_ = file_.At<IMAGE_SYMBOL>(firstSymbol_ + kRecordSize * next);
    cursor->nameCopy_[0] = '\0';
    return cursor;
}

std::unique_ptr<SymbolCursor> SymbolTableView::SymbolAt(uint32_t index) const {
    return CursorAt(index);
}

void SymbolTableView::BuildValueIndex() const {
    valueIndexBuilt_ = true;
    auto records = file_.Span<IMAGE_SYMBOL>(firstSymbol_, fittingCount_);
    // The same walk as Next: symbol records only, auxiliary records skipped.
    for (uint64_t i = 0; i < records.size(); i += 1 + uint64_t(records[i].NumberOfAuxSymbols)) {
        const IMAGE_SYMBOL& s = records[i];
        if (IsFunctionLike(s)) valueIndex_.emplace_back(s.Value.value(), static_cast<uint32_t>(i));
    }
    std::sort(valueIndex_.begin(), valueIndex_.end());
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

void SectionNumberText(int16_t sectionNumber, char* buffer, size_t capacity) {
    auto n = static_cast<uint16_t>(sectionNumber);
    const char* special = NameOf(kSpecialSectionNumbers, n, nullptr);
    if (special) {
        CopyText(special, std::strlen(special), buffer, capacity);
    } else {
        FormatTo(buffer, capacity, "%X", static_cast<unsigned>(n));
    }
}

bool CopySymbolNameByIndex(uint32_t index, char* buffer, size_t capacity) {
    if (!fileSymbolTable) return false;
    auto cursor = fileSymbolTable->SymbolAt(index);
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

void PrintSymbolTable(const SymbolTableView& table) {
    Print("Symbol Table - %X entries  (* = auxillary symbol)\n", table.SymbolCount());
    PrintText(
        "Indx Sectn Value    Type  Storage  Name\n"
        "---- ----- -------- ----- -------  --------\n");
    char section[10];
    char aux[1024];
    // Many records can name one long string-table name, and a short mangled name can
    // demangle to a long text: the names shown are charged to a budget.
    ListingBudget budget(table.File());
    for (auto cursor = table.Next(nullptr); cursor; cursor = table.Next(std::move(cursor))) {
        const char* name = ShownSymbolName(cursor->NameText());
        if (!budget.SpendText(std::strlen(name))) {
            PrintTruncated();
            return;
        }
        SectionNumberText(cursor->SectionNumber(), section, sizeof section);
        Print("%04X %5s %08X  %s %-8s %s\n", cursor->Index(), section, cursor->Value(),
              cursor->TypeText(), cursor->StorageClassText(), name);
        if (cursor->NumberOfAuxSymbols() != 0 && cursor->AuxText(aux, sizeof aux)) {
            Print("     * %s\n", ShownCString(aux));
        }
    }
    if (table.RunsPastEnd()) PrintTruncated();
}

}  // namespace tarsel
