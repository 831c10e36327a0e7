/*
 * Builds .NET metadata in memory and can wrap it in a small managed PE32 image for tests. Heap
 * entries and rows pile up in separate buffers, and a heap entry has to be added before the row
 * that uses its index. Build changes none of that state: it pads copies of the heaps, writes the
 * table stream, then places the streams behind a root whose size it works out first. ManagedImage
 * puts the finished bytes at a fixed RVA behind a CLR header.
 */
#include "support/metadata_builder.h"

#include "common/pe_format.h"
#include "support/image_builder.h"

namespace tarsel::test {

MetadataBuilder::MetadataBuilder() {
    strings_.U8(0);  // index 0: the empty string
    blobs_.U8(0);    // index 0: the empty blob
}

uint32_t MetadataBuilder::String(const std::string& s) {
    uint32_t at = static_cast<uint32_t>(strings_.size());
    strings_.Str(s);
    return at;
}

uint32_t MetadataBuilder::Blob(const Bytes& b) {
    uint32_t at = static_cast<uint32_t>(blobs_.size());
    // The length prefix is one byte below 0x80, else two with the high bit set, high part first:
    // 0x123 bytes give 0x81 0x23. This form reaches up to 0x3FFF bytes.
    if (b.size() < 0x80) {
        blobs_.U8(static_cast<uint8_t>(b.size()));
    } else {
        blobs_.U8(static_cast<uint8_t>(0x80 | (b.size() >> 8))).U8(b.size() & 0xFF);
    }
    blobs_.Append(b);
    return at;
}

// GUID indexes count 16-byte entries from 1, so the first call returns 1 and 0 stays free to mean
// no GUID.
uint32_t MetadataBuilder::Guid(const uint8_t (&g)[16]) {
    for (uint8_t b : g) guids_.U8(b);
    return static_cast<uint32_t>(guids_.size() / 16);
}

void MetadataBuilder::Row(uint8_t table, const Bytes& row) {
    auto& t = tables_[table];
    ++t.first;
    t.second.Append(row);
}

Bytes MetadataBuilder::Build() const {
    Bytes tables;
    uint64_t valid = 0;
    for (const auto& [id, t] : tables_) valid |= uint64_t{1} << id;
    // An override sets the Valid bit even for a table without rows, so the header can announce
    // rows that have no bytes.
    for (const auto& [id, count] : rowCountOverride) valid |= uint64_t{1} << id;
    tables.U32(0).U8(2).U8(0).U8(heapSizes).U8(1).U64(valid).U64(0);
    for (unsigned id = 0; id < 64; ++id) {
        if (!(valid >> id & 1)) continue;
        auto over = rowCountOverride.find(static_cast<uint8_t>(id));
        auto it = tables_.find(static_cast<uint8_t>(id));
        tables.U32(over != rowCountOverride.end() ? over->second
                   : it != tables_.end()          ? it->second.first
                                                  : 0);
    }
    // The map iterates in ascending table number, the same order as the row counts above.
    for (const auto& [id, t] : tables_) tables.Append(t.second);
    tables.Align(4);

    Bytes strings = strings_;
    strings.Align(4);
    Bytes blobs = blobs_;
    blobs.Align(4);
    Bytes userStrings{0, 0, 0, 0};

    struct Stream {
        const char* name;
        const Bytes* data;
    };
    const Stream streams[] = {{"#~", &tables},
                              {"#Strings", &strings},
                              {"#US", &userStrings},
                              {"#GUID", &guids_},
                              {"#Blob", &blobs}};
    Bytes versionText;
    versionText.Str(version).Align(4);
    // Stream offsets need the full header size up front. With the default version text it is 16 +
    // 12 + 4, plus 76 for the five stream headers, so #~ starts at 108.
    uint32_t headerSize = 16 + static_cast<uint32_t>(versionText.size()) + 4;
    for (const auto& s : streams) {
        headerSize += 8 + static_cast<uint32_t>((std::string(s.name).size() + 4) & ~size_t{3});
    }
    Bytes root;
    root.U32(0x424A5342).U16(1).U16(1).U32(0).U32(static_cast<uint32_t>(versionText.size()));
    root.Append(versionText);
    root.U16(0).U16(static_cast<uint16_t>(std::size(streams)));
    uint32_t offset = headerSize;
    for (const auto& s : streams) {
        root.U32(offset).U32(static_cast<uint32_t>(s.data->size()));
        root.Str(s.name).Align(4);
        offset += static_cast<uint32_t>(s.data->size());
    }
    for (const auto& s : streams) root.Append(*s.data);
    return root;
}

Bytes ManagedImage(const Bytes& metadata, const ManagedImageOptions& options) {
    constexpr uint32_t kText = 0x2000;
    ImageBuilder b(false);
    b.characteristics = 0x2102;  // EXECUTABLE_IMAGE, 32BIT_MACHINE, DLL
    auto& text = b.AddSection(".text", kText, 0x60000020);
    uint32_t metadataSize = options.metadataSize < 0 ? static_cast<uint32_t>(metadata.size())
                                                     : static_cast<uint32_t>(options.metadataSize);
    // The ready-to-run header must fit in the 0x40 bytes between the metadata and the signature,
    // or the padding count below would go negative.
    uint32_t after = kManagedMetadataRva + static_cast<uint32_t>(metadata.size());
    uint32_t r2r = options.readyToRunHeader.size() ? after : 0;
    uint32_t strongName = options.strongNameSignature ? after + 0x40 : 0;
    Bytes& c = text.content;
    c.U32(72).U16(2).U16(5);
    c.U32(kManagedMetadataRva).U32(metadataSize);
    c.U32(options.corFlags).U32(options.entryPointToken);
    c.U32(0).U32(0);                                      // Resources
    c.U32(strongName).U32(strongName ? 0x80 : 0);         // StrongNameSignature
    c.Zeros(8 * 3);                                       // CodeManagerTable .. EAT jumps
    c.U32(r2r).U32(r2r ? static_cast<uint32_t>(options.readyToRunHeader.size()) : 0);
    c.Zeros(kManagedMetadataRva - kText - c.size());
    c.Append(metadata);
    c.Append(options.readyToRunHeader);
    if (strongName) {
        c.Zeros(strongName - kText - c.size());
        c.Zeros(0x80);
    }
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR, kText, 72);
    return b.Build();
}

}  // namespace tarsel::test
