// Assembles COFF objects and archives in memory.
//
//   ObjectBuilder o(0x14C);
//   auto& text = o.AddSection(".text", 0x60500020);
//   text.content.Append({0x55, 0xC3});
//   text.relocations.push_back({0x10, 3, 0x14});
//   o.AddSymbol(".text", 0, 1, 0, 3, {SectionAux(2, 1, 0)});
//   Bytes obj = o.Build();
//
// Layout: file header, section headers, then per section its raw data, relocations and
// line numbers, then the symbol table and the string table (with its 4-byte size). Names
// longer than 8 characters go to the string table automatically.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace tarsel::test {

using AuxRecord = std::array<uint8_t, 18>;

// Auxiliary records of the common kinds.
AuxRecord FunctionAux(uint32_t tagIndex, uint32_t totalSize, uint32_t pointerToLinenumber,
                      uint32_t pointerToNextFunction);
AuxRecord SectionAux(uint32_t length, uint16_t relocations, uint16_t linenumbers,
                     uint16_t number = 0);
// A file name spread over as many records as it needs.
std::vector<AuxRecord> FileAux(const std::string& name);

class ObjectBuilder {
public:
    struct Relocation {
        uint32_t virtualAddress;
        uint32_t symbolTableIndex;
        uint16_t type;
    };
    struct LineNumber {
        uint32_t symbolIndexOrAddress;
        uint16_t line;
    };
    struct Section {
        std::string name;  // a name over 8 characters is written as "/offset"
        uint32_t characteristics = 0;
        uint32_t physicalAddress = 0;
        uint32_t virtualAddress = 0;
        Bytes content;
        bool noRawData = false;  // PointerToRawData 0 (a .bss section)
        std::vector<Relocation> relocations;
        std::vector<LineNumber> lineNumbers;
    };
    struct Symbol {
        std::string name;
        uint32_t value;
        int32_t sectionNumber;  // 16 bits unless bigObj
        uint16_t type;
        uint8_t storageClass;
        std::vector<AuxRecord> aux;
    };

    explicit ObjectBuilder(uint16_t machineType) : machine(machineType) {}

    uint16_t machine;
    uint32_t timeDateStamp = 0;
    uint16_t characteristics = 0;
    bool writeSymbolTable = true;  // false: PointerToSymbolTable 0
    // A bigobj object: the 56-byte anonymous header with the bigobj class ID, 20-byte
    // symbol and auxiliary records (each AuxRecord followed by two zero bytes).
    bool bigObj = false;

    Section& AddSection(const std::string& name, uint32_t characteristics);
    Section& section(size_t i) { return sections_[i]; }
    // Adds a symbol; returns its record index.
    uint32_t AddSymbol(const std::string& name, uint32_t value, int32_t sectionNumber,
                       uint16_t type, uint8_t storageClass, std::vector<AuxRecord> aux = {});
    uint32_t RecordCount() const { return recordCount_; }
    // Raw bytes appended to the string table (after the names added by AddSymbol).
    Bytes extraStrings;

    Bytes Build() const;

    // Positions in the built file (valid for the current content).
    uint32_t HeaderSize() const { return bigObj ? 56 : 20; }
    uint32_t SectionHeaderOffset(size_t i) const {
        return HeaderSize() + 40 * static_cast<uint32_t>(i);
    }
    uint32_t SymbolTableOffset() const;

private:
    std::deque<Section> sections_;
    std::vector<Symbol> symbols_;
    uint32_t recordCount_ = 0;
};

// A short import member: the 20-byte import header, then the symbol name, the DLL name and,
// when given, the name to import by, each NUL-terminated (SizeOfData covers them).
struct ShortImportMember {
    uint16_t machine = 0x8664;
    uint32_t timeDateStamp = 0;
    uint16_t ordinalOrHint = 0;
    uint16_t type = 0;      // 0 code, 1 data, 2 const
    uint16_t nameType = 1;  // 0 ordinal, 1 name, 2 no prefix, 3 undecorate, 4 export as
    std::string symbol;
    std::string dll;
    std::string exportName;  // written only when not empty

    Bytes Build() const;
};

// An archive: "!<arch>\n" and members, each header padded with spaces and followed by a
// fill byte when its size is odd.
class ArchiveBuilder {
public:
    // Adds a member; returns the file offset of its header. `size` overrides the Size field
    // text (for damaged archives); `date` is the Date field text.
    uint32_t AddMember(const std::string& name, const Bytes& data, const std::string& date = "0",
                       const std::string& size = "");
    Bytes Build() const { return file_; }
    size_t size() const { return file_.size(); }

private:
    Bytes file_ = Bytes{'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
};

}  // namespace tarsel::test
