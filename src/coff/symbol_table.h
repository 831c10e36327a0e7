// The COFF symbol table: a read-only view over the records, cursors that walk it, lookups
// by index and by value, and the printed listing.
#pragma once

#include "report/report.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "coff/object_formats.h"
#include "common/byte_view.h"
#include "common/pe_format.h"

namespace tarsel {

class SymbolTableView;

// The first auxiliary record of a symbol, decoded the way the listing describes it.
struct SymbolAux {
    enum class Kind : uint8_t {
        FileName,      // a FILE symbol's source file name
        Function,      // a function definition
        Section,       // a section definition (with its COMDAT fields where `comdat`)
        WeakExternal,  // a weak external (--modern)
        Unhandled,     // a record the listing does not decode
    };
    Kind kind = Kind::Unhandled;
    bool comdat = false;
    // FileName: the name's bytes, cut to the length asked for; not found when its offset
    // lies outside the file.
    FileString fileName;
    uint32_t tagIndex = 0;  // Function, WeakExternal
    uint32_t totalSize = 0;
    uint32_t pointerToLinenumber = 0;
    uint32_t pointerToNextFunction = 0;
    uint32_t characteristics = 0;  // WeakExternal: the search type
    uint32_t number = 0;           // Section: as shown (sign-extended, or joined in bigobj)
    uint32_t length = 0;
    uint16_t numberOfRelocations = 0;
    uint16_t numberOfLinenumbers = 0;
    uint32_t checkSum = 0;
    uint8_t selection = 0;
};

// The storage class's name, or null for a class without one (--modern names two more).
const char* StorageClassName(uint8_t storageClass);

// A position on one symbol record of a table.
class SymbolCursor {
public:
    // The raw name, NUL-terminated: a short name of up to 8 characters, or the long name
    // from the string table. Valid until the cursor moves or is destroyed.
    const char* Name();
    // The same name as a bounded string of the file (a short name is copied into the
    // cursor first): `found` is false when a long name's offset lies outside the file,
    // `terminated` false when it runs into the end of the file.
    FileString NameText() { return NameText(UINT64_MAX); }
    // The first `maxLength` bytes of the name at most, read without scanning the rest of a
    // long name.
    FileString NameText(uint64_t maxLength);
    const char* TypeText();  // Type as "%04X"
    const char* StorageClassText() const;
    // The first auxiliary record decoded as the listing describes it, a file name cut to
    // `maxNameLength` bytes; false when the symbol has none (or the record the description
    // needs lies outside the file).
    bool Aux(SymbolAux& aux, uint64_t maxNameLength) const;
    // For a FILE symbol whose name lies in the string table (as GNU as writes names of
    // more than 18 characters), the name's offset there; none otherwise.
    std::optional<uint32_t> FileNameOffset() const;

    uint32_t Value() const;
    int16_t SectionNumber() const;  // the low 16 bits in a bigobj table
    int32_t SectionNumber32() const;  // the whole number, in either form
    uint16_t Type() const;
    uint8_t StorageClass() const;
    uint8_t NumberOfAuxSymbols() const;
    uint32_t Index() const { return index_; }

private:
    friend class SymbolTableView;
    const SymbolTableView* table_ = nullptr;
    // The current record: an 18-byte one, or a bigobj table's 20-byte one.
    const IMAGE_SYMBOL* symbol_ = nullptr;
    const IMAGE_SYMBOL_EX* symbolEx_ = nullptr;
    const uint8_t* NameBytes() const;
    bool TodaysAux(uint64_t auxOffset, SymbolAux& aux) const;
    uint32_t index_ = 0;
    char nameCopy_[9] = {};
    char typeText_[16] = {};
    std::string unterminatedName_;  // a long name cut off by the end of the file
};

// The two record sizes: 18 bytes, and the 20 bytes of a bigobj object's table.
enum class SymbolRecordForm { Standard, BigObj };

class SymbolTableView {
public:
    // `symbolCount` records of 18 (or, for a bigobj table, 20) bytes at `firstSymbol` in
    // `file`, the string table right after them.
    SymbolTableView(ByteView file, uint64_t firstSymbol, uint32_t symbolCount,
                    SymbolRecordForm form = SymbolRecordForm::Standard);

    // Given none, a cursor on record 0 (none for an empty table); given a cursor, the same
    // cursor moved to the next symbol record, or none at the end of the table.
    std::unique_ptr<SymbolCursor> Next(std::unique_ptr<SymbolCursor> cursor) const;
    // A cursor on record `index` (which may be an auxiliary record), or none.
    std::unique_ptr<SymbolCursor> SymbolAt(uint32_t index) const;
    // The same into a cursor the caller keeps: false and `cursor` unchanged when there is
    // no such record.
    bool SymbolAt(uint32_t index, SymbolCursor& cursor) const;
    // The first symbol whose Value equals `value` and whose StorageClass is EXTERNAL, or
    // STATIC with a non-zero Type; none when there is no such symbol.
    std::unique_ptr<SymbolCursor> FindSymbolByValue(uint32_t value) const;
    // The same lookup into a cursor the caller keeps (no allocation): true and `cursor` on
    // the symbol when there is one; false and `cursor` unchanged otherwise.
    bool FindSymbolByValue(uint32_t value, SymbolCursor& cursor) const;
    uint32_t SymbolCount() const { return symbolCount_; }
    // The file (or archive member) that holds the table.
    ByteView File() const { return file_; }
    // True when the records the table claims do not all lie inside the file.
    bool RunsPastEnd() const { return fittingCount_ < symbolCount_; }
    bool IsBigObj() const { return recordSize_ != sizeof(IMAGE_SYMBOL); }
    // Where the string table begins, in File().
    uint64_t StringTableOffset() const { return stringTable_; }
    // The object's section headers, with which --modern tells COMDAT sections apart.
    void SetSections(std::span<const IMAGE_SECTION_HEADER> sections) { sections_ = sections; }
    // The symbols of an image linked by GNU ld hold offsets into their sections: set for
    // such a table (with SetSections given the image's headers), the runtime functions are
    // named by FindSymbolByRva.
    void SetValuesAreSectionOffsets() { valuesAreSectionOffsets_ = true; }
    bool ValuesAreSectionOffsets() const { return valuesAreSectionOffsets_; }
    // The first symbol whose section's VirtualAddress plus Value equals `rva`, with the same
    // classes as FindSymbolByValue, into a cursor the caller keeps.
    bool FindSymbolByRva(uint32_t rva, SymbolCursor& cursor) const;

private:
    friend class SymbolCursor;
    std::unique_ptr<SymbolCursor> CursorAt(uint32_t index) const;
    void Place(SymbolCursor& cursor, uint32_t index) const;
    // True when record `index` lies in the table and wholly inside the file.
    bool RecordFits(uint32_t index) const { return index < fittingCount_; }
    void BuildValueIndex() const;
    std::optional<uint32_t> FirstIndexWithValue(uint32_t value) const;
    uint64_t RecordOffset(uint64_t index) const { return firstSymbol_ + recordSize_ * index; }

    ByteView file_;
    uint64_t recordSize_;
    uint64_t firstSymbol_;
    uint32_t symbolCount_;
    uint64_t stringTable_;
    uint32_t fittingCount_;  // records of the table that lie wholly inside the file

    // FindSymbolByValue's index, built on first use: (value, record index) of every
    // EXTERNAL, or STATIC with a non-zero Type, symbol, sorted, so that the first pair of a
    // value names its first such symbol in table order. One block, however many symbols.
    mutable bool valueIndexBuilt_ = false;
    mutable std::vector<std::pair<uint32_t, uint32_t>> valueIndex_;
    // The same index keyed by section address plus Value, built on first use.
    mutable bool rvaIndexBuilt_ = false;
    mutable std::vector<std::pair<uint32_t, uint32_t>> rvaIndex_;
    std::span<const IMAGE_SECTION_HEADER> sections_;
    bool valuesAreSectionOffsets_ = false;
};

// The listing of every symbol: the field number_of_symbols, then the list "symbols", one item
// a symbol (index, section_number, value, type, storage_class, name, demangled where the
// shown name differs, number_of_aux_symbols, and the list "aux" holding the auxiliary
// record described). A table that runs past the end of the file ends with the truncation
// note.
void PrintSymbolTable(Report& out, const SymbolTableView& table);

// A symbol name as the report tells it: `name` as stored (none when it could not be
// located), `demangled` where the demangled or undecorated form differs from it (none
// otherwise), and `shown`, the text the report prints (ShownSymbolName's). The values stay
// valid until the next name is presented.
struct PresentedName {
    tarsel::Value name;
    tarsel::Value demangled;
    const char* shown;
};
PresentedName PresentName(const FileString& name);
// Reports the name's fields "name" and, where it differs, "demangled" (data only).
void ReportNameData(Report& out, const PresentedName& name);
// The section column: "DEBUG", "ABS", "UNDEF" or the number in hexadecimal.
void SectionNumberText(int16_t sectionNumber, char* buffer, size_t capacity);
// The same for the 32-bit section numbers of a bigobj table.
void SectionNumberText32(int32_t sectionNumber, char* buffer, size_t capacity);
// Copies the raw name of record `index` of `table`; false when there is none.
bool CopySymbolNameByIndex(const SymbolTableView* table, uint32_t index, char* buffer,
                           size_t capacity);

}  // namespace tarsel
