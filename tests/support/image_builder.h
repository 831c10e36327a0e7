// Assembles PE32 and PE32+ images in memory, field by field.
//
//   ImageBuilder b(/*pe32plus=*/true);
//   auto& data = b.AddSection(".rdata", 0x2000, 0x40000040);
//   uint32_t nameRva = data.Rva() + data.content.size();
//   data.content.Str("KERNEL32.dll");
//   b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_IMPORT, descRva, 40);
//   Bytes file = b.Build();
//
// Layout: DOS header with e_lfanew 0x80 (or `ntOffset`, after the bytes of `dosStub` at
// 0x80), NT headers, section table, headers padded to 0x200; each section's raw data at the next 0x200 boundary; then the overlay (bytes after
// the last section: certificates, COFF symbols). After Build the offsets of every part are
// known, and a test may patch any byte to make the defect it wants.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "support/bytes.h"

namespace tarsel::test {

class ImageBuilder {
public:
    struct Section {
        std::string name;  // up to 8 characters
        uint32_t virtualAddress = 0;
        uint32_t characteristics = 0;
        Bytes content;                // the raw data
        int64_t virtualSize = -1;     // -1: the content size
        int64_t rawSize = -1;         // -1: the content size rounded up to 0x200
        int64_t rawPointer = -1;      // -1: placed by Build; 0 gives a section without raw data
        uint32_t Rva() const { return virtualAddress; }
        // The RVA of the next byte appended to the content.
        uint32_t Here() const { return virtualAddress + static_cast<uint32_t>(content.size()); }
    };

    explicit ImageBuilder(bool pe32plus);

    bool Pe32Plus() const { return pe32plus_; }

    // File header fields.
    uint16_t machine;
    uint32_t timeDateStamp = 0;
    uint32_t pointerToSymbolTable = 0;
    uint32_t numberOfSymbols = 0;
    int32_t sizeOfOptionalHeader = -1;  // -1: 224 or 240
    uint16_t characteristics = 0x0002;  // EXECUTABLE_IMAGE

    // Bytes placed from 0x80 on, between the DOS header's stub area and the NT headers
    // (a Rich header); the NT headers then start at `ntOffset`, which must lie past them.
    Bytes dosStub;
    uint32_t ntOffset = kNtOffset;

    // Optional header fields (the rest are zero unless patched).
    uint16_t magic;
    uint64_t imageBase;
    uint32_t addressOfEntryPoint = 0x1000;
    uint32_t checkSum = 0;
    uint16_t subsystem = 3;
    uint16_t dllCharacteristics = 0;
    uint32_t numberOfRvaAndSizes = 16;

    Section& AddSection(const std::string& name, uint32_t virtualAddress,
                        uint32_t characteristics);
    Section& section(size_t i) { return sections_[i]; }
    size_t SectionCount() const { return sections_.size(); }

    void SetDataDirectory(unsigned index, uint32_t rva, uint32_t size);

    // Bytes placed after the last section's raw data; OverlayOffset() is where they start
    // in the file (known once every section is added).
    Bytes overlay;
    uint32_t OverlayOffset() const;

    Bytes Build() const;

    // Positions in the built file.
    static constexpr uint32_t kNtOffset = 0x80;  // without a DOS stub
    uint32_t OptionalHeaderOffset() const { return ntOffset + 24; }
    uint32_t DataDirectoryOffset(unsigned index) const {
        return ntOffset + (pe32plus_ ? 136 : 120) + 8 * index;
    }
    uint32_t SectionHeaderOffset(size_t i) const;
    uint32_t SectionFileOffset(size_t i) const;  // where Build places section i's raw data

private:
    bool pe32plus_;
    std::deque<Section> sections_;  // stable references while sections are added
    uint32_t dataDirectory_[16][2] = {};
    uint32_t OptionalHeaderSize() const;
};

// Sets the CheckSum field of a built image to the PE checksum, computed here independently
// of the code under test: the 16-bit word sum with carries folded after every word, the
// field itself counted as zero, plus the file length.
void StampChecksum(Bytes& image);

}  // namespace tarsel::test
