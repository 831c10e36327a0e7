// Assembles resource trees, string-table blocks and the resource part of a report.
//
//   ResourceNode root = ResourceRoot({
//       ResourceDir(6, {ResourceDir(1, {ResourceData(0x409, StringBlock({u"", u"Hello"}))})}),
//       ResourceDir(u"MYTYPE", {ResourceDir(7, {ResourceData(0, Bytes{1, 2, 3})})}),
//   });
//   ImageBuilder b(false);
//   AddResourceSection(b, root);
//   std::string text = ResourceReport(b.Build());
//
// Layout, as linkers write it: every directory breadth first (root, types, names,
// languages), each followed by its entries (the named ones first, in the order given, then
// the ID ones), then the name strings, then the data entries, then the data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"
#include "support/image_builder.h"

namespace tarsel::test {

struct ResourceNode {
    bool named = false;
    std::u16string name;
    uint32_t id = 0;
    bool isDirectory = false;
    // A directory's header fields and entries.
    uint32_t characteristics = 0;
    uint32_t timeDateStamp = 0;
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    std::vector<ResourceNode> children;
    // A data entry's bytes.
    Bytes data;
    uint32_t codePage = 0;
};

ResourceNode ResourceRoot(std::vector<ResourceNode> children);
ResourceNode ResourceDir(uint32_t id, std::vector<ResourceNode> children);
ResourceNode ResourceDir(std::u16string name, std::vector<ResourceNode> children);
ResourceNode ResourceData(uint32_t id, Bytes data, uint32_t codePage = 0);
ResourceNode ResourceData(std::u16string name, Bytes data, uint32_t codePage = 0);

// Where BuildResourceData placed things, by offset from the root.
struct ResourceLayout {
    std::vector<uint32_t> directoryOffsets;  // breadth first, the root first
    std::vector<uint32_t> dataOffsets;       // the data bytes of each leaf, depth first
};

// The bytes of resource data whose first byte lies at `rva`.
Bytes BuildResourceData(const ResourceNode& root, uint32_t rva, ResourceLayout* layout = nullptr);

// Adds a ".rsrc" section at `rva` holding the tree and points data directory entry 2 at it.
ImageBuilder::Section& AddResourceSection(ImageBuilder& b, const ResourceNode& root,
                                          uint32_t rva = 0x2000, ResourceLayout* layout = nullptr);

// A string-table block: the given strings first, empty ones up to 16.
Bytes StringBlock(const std::vector<std::u16string>& strings);

// One block of version information: its header (the length counted over the whole block),
// the key with its terminator, the value and the children, each at a 32-bit boundary.
// `valueLength` is stored as given (characters for text values, bytes otherwise).
//   VersionBlock(u"VarFileInfo", 1, {}, 0, {VersionBlock(u"Translation", 0, pairs, 4, {})})
Bytes VersionBlock(std::u16string_view key, uint16_t type, const Bytes& value,
                   uint16_t valueLength, const std::vector<Bytes>& children);

// An image whose one menu nests its classic pop-ups 40 deep around one item, deeper than the
// menu listing follows (with --modern -R it stops at the nesting limit).
Bytes DeepMenuImage(bool pe32plus);

// What PrintResources prints for the image (the width chosen from Magic, as the image
// report does).
std::string ResourceReport(const Bytes& image);

}  // namespace tarsel::test
