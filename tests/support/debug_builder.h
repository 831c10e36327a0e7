// Assembles separate debug files and CodeView NBxx data in memory.
//
//   CodeViewBuilder cv;
//   cv.Add(0x120, CodeViewBuilder::Module(0, 0, {{1, 0, 0x1000}}, "CV", "a.obj"));
//   DebugFileBuilder d;
//   d.AddSection(".text", 0x1000, 0x200, 0x60000020);
//   d.AddEntry(2, cv.Build());
//   Bytes file = d.Build();
//
// Debug file layout: the 48-byte header, the section headers, the exported names, the debug
// directory, then each entry's data (4-byte aligned) in the order the entries were added.
// CodeView layout: the 8-byte header, the subsections (4-byte aligned), then the directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace tarsel::test {

class ObjectBuilder;

class DebugFileBuilder {
  public:
    struct Section {
        std::string name;
        uint32_t virtualAddress;
        uint32_t size;  // VirtualSize and SizeOfRawData
        uint32_t characteristics;
    };
    struct Entry {
        uint32_t type;
        Bytes data;
        uint32_t characteristics = 0;
        uint32_t timeDateStamp = 0;
        uint16_t majorVersion = 0;
        uint16_t minorVersion = 0;
        uint32_t addressOfRawData = 0;
        int64_t pointerToRawData = -1;  // -1: where Build places the data
    };

    uint16_t flags = 0;
    uint16_t machine = 0x014C;
    uint16_t characteristics = 0x010E;
    uint32_t timeDateStamp = 0;
    uint32_t checkSum = 0;
    uint32_t imageBase = 0x400000;
    uint32_t sizeOfImage = 0x3000;
    uint32_t sectionAlignment = 0x1000;
    Bytes exportedNames;              // ExportedNamesSize is its size
    int64_t debugDirectorySize = -1;  // -1: 28 bytes per entry

    void AddSection(const std::string& name, uint32_t virtualAddress, uint32_t size,
                    uint32_t sectionCharacteristics) {
        sections.push_back({name, virtualAddress, size, sectionCharacteristics});
    }
    Entry& AddEntry(uint32_t type, Bytes data) {
        entries.push_back({type, std::move(data)});
        return entries.back();
    }

    std::vector<Section> sections;
    std::vector<Entry> entries;

    uint32_t DirectoryOffset() const;
    uint32_t DataOffset(size_t entry) const;  // where Build places an entry's data
    Bytes Build() const;
};

// The data of a COFF debug entry: an IMAGE_COFF_SYMBOLS_HEADER, the symbol and string
// tables of `object` right after it, then `lineNumbers` (6-byte records).
Bytes CoffSymbolsData(const ObjectBuilder& object, const Bytes& lineNumbers = {},
                      uint32_t numberOfLinenumbers = 0);

class CodeViewBuilder {
  public:
    struct SegInfo {
        uint16_t seg;
        uint32_t off;
        uint32_t cbSeg;
    };
    struct SegMapDesc {
        uint16_t flags, ovl, group, frame, iSegName, iClassName;
        uint32_t offset, cbSeg;
    };
    struct Subsection {
        uint16_t type;
        uint16_t iMod;
        Bytes data;
    };

    std::string signature = "NB09";
    int64_t cDir = -1;  // -1: the number of subsections
    std::vector<Subsection> subsections;

    void Add(uint16_t type, Bytes data, uint16_t iMod = 1) {
        subsections.push_back({type, iMod, std::move(data)});
    }
    Bytes Build() const;
    uint32_t DirectoryOffset() const;
    uint32_t SubsectionOffset(size_t i) const;

    // Subsection bodies.
    static Bytes Module(uint16_t ovlNumber, uint16_t iLib, const std::vector<SegInfo>& segments,
                        const std::string& style, const std::string& name);
    static Bytes SegMap(uint16_t cSegLog, const std::vector<SegMapDesc>& descriptors);
    // cbSymbol -1: the size of `records`.
    static Bytes GlobalPub(const Bytes& records, int64_t cbSymbol = -1);

    // Symbol records, reclen computed from the body.
    static Bytes Record(uint16_t rectyp, const Bytes& body);
    static Bytes DataSymbol(uint16_t rectyp, uint16_t seg, uint32_t off, uint16_t typind,
                            const std::string& name);
    static Bytes NewPublicSymbol(uint16_t seg, uint32_t off, uint32_t typind,
                                 const std::string& name);
};

}  // namespace tarsel::test
