// Assembles .NET metadata (ECMA-335 II.24) and a managed image around it, for tests.
//
//   MetadataBuilder m;
//   uint32_t name = m.String("Demo.dll");
//   m.Row(0x00, Bytes().U16(0).U16(name).U16(m.Guid(mvid)).U16(0).U16(0));  // Module
//   Bytes image = ManagedImage(m.Build());
//
// Rows are written by the test itself, field by field, with the index widths it means
// (two bytes while HeapSizes is 0 and the tables are small); the builder only counts them,
// sets the Valid bits and lays out the root, the stream headers and the heaps.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "support/bytes.h"

namespace tarsel::test {

class MetadataBuilder {
public:
    MetadataBuilder();

    std::string version = "v4.0.30319";
    uint8_t heapSizes = 0;
    // Row counts written instead of the real ones (a damaged header).
    std::map<uint8_t, uint32_t> rowCountOverride;

    // Heap entries; each returns the index that refers to it.
    uint32_t String(const std::string& s);
    uint32_t Blob(const Bytes& b);
    uint32_t Guid(const uint8_t (&g)[16]);

    // Appends a row to table `table`.
    void Row(uint8_t table, const Bytes& row);

    // The metadata root with the streams #~, #Strings, #US, #GUID and #Blob.
    Bytes Build() const;

private:
    Bytes strings_;
    Bytes blobs_;
    Bytes guids_;
    std::map<uint8_t, std::pair<uint32_t, Bytes>> tables_;
};

// A PE32 image whose .text section holds an IMAGE_COR20_HEADER (at RVA 0x2000) and the
// metadata right after it (at kManagedMetadataRva).
struct ManagedImageOptions {
    uint32_t corFlags = 0x00000001;  // ILONLY
    uint32_t entryPointToken = 0;
    bool strongNameSignature = false;
    Bytes readyToRunHeader;  // when not empty: placed after the metadata, ManagedNativeHeader
    int64_t metadataSize = -1;  // -1: the metadata's size
};
Bytes ManagedImage(const Bytes& metadata, const ManagedImageOptions& options = {});

// The RVA and file offset of the metadata in a ManagedImage.
constexpr uint32_t kManagedMetadataRva = 0x2050;

}  // namespace tarsel::test
