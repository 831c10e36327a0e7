// Lays out resource trees in the order described in resource_builder.h.
#include "report/output_buffer.h"
#include "support/resource_builder.h"

#include <algorithm>
#include <deque>

#include <gtest/gtest.h>

#include "common/output.h"
#include "support/shape_report.h"
#include "image/image_width.h"
#include "resources/resources.h"

namespace tarsel::test {
namespace {

// Works by division, so a may be any non-zero value: AlignUp(13, 8) is 20 / 8 * 8 = 16.
uint32_t AlignUp(uint32_t v, uint32_t a) {
    return (v + a - 1) / a * a;
}

// A directory's entries in stored order: the named ones, then the ID ones.
std::vector<const ResourceNode*> StoredOrder(const ResourceNode& dir) {
    // The pointers refer into dir.children and stay valid only while the tree is unchanged;
    // BuildResourceData uses these addresses as node identities.
    std::vector<const ResourceNode*> out;
    for (const auto& c : dir.children) {
        if (c.named) out.push_back(&c);
    }
    for (const auto& c : dir.children) {
        if (!c.named) out.push_back(&c);
    }
    return out;
}

}  // namespace

// The root's id of 0 is never written out, because an ID is stored in the parent's entry and the
// root has no parent.
ResourceNode ResourceRoot(std::vector<ResourceNode> children) {
    return ResourceDir(0u, std::move(children));
}

ResourceNode ResourceDir(uint32_t id, std::vector<ResourceNode> children) {
    ResourceNode n;
    n.id = id;
    n.isDirectory = true;
    n.children = std::move(children);
    return n;
}

ResourceNode ResourceDir(std::u16string name, std::vector<ResourceNode> children) {
    ResourceNode n = ResourceDir(0u, std::move(children));
    n.named = true;
    n.name = std::move(name);
    return n;
}

ResourceNode ResourceData(uint32_t id, Bytes data, uint32_t codePage) {
    ResourceNode n;
    n.id = id;
    n.data = std::move(data);
    n.codePage = codePage;
    return n;
}

ResourceNode ResourceData(std::u16string name, Bytes data, uint32_t codePage) {
    ResourceNode n = ResourceData(0u, std::move(data), codePage);
    n.named = true;
    n.name = std::move(name);
    return n;
}

// Works in two passes. The first only advances `at` to assign each directory, name, data entry and
// data block its offset; the second writes at those offsets. That lets a directory entry refer to
// something placed further on. Both passes must walk children through StoredOrder, or the offsets
// would no longer match the entries.
Bytes BuildResourceData(const ResourceNode& root, uint32_t rva, ResourceLayout* layout) {
    // Directories breadth first.
    std::vector<const ResourceNode*> dirs;
    std::deque<const ResourceNode*> queue{&root};
    while (!queue.empty()) {
        const ResourceNode* d = queue.front();
        queue.pop_front();
        dirs.push_back(d);
        for (const ResourceNode* c : StoredOrder(*d)) {
            if (c->isDirectory) queue.push_back(c);
        }
    }
    uint32_t at = 0;
    std::vector<uint32_t> dirOffset;
    for (const ResourceNode* d : dirs) {
        dirOffset.push_back(at);
        // A 16-byte header and 8 bytes per entry: a root with two children takes 32 bytes, so the
        // next directory starts at offset 32.
        at += 16 + 8 * static_cast<uint32_t>(d->children.size());
    }
    // Name strings, then data entries, then data, in the same order.
    std::vector<const ResourceNode*> named, leaves;
    for (const ResourceNode* d : dirs) {
        for (const ResourceNode* c : StoredOrder(*d)) {
            if (c->named) named.push_back(c);
            if (!c->isDirectory) leaves.push_back(c);
        }
    }
    std::vector<uint32_t> nameOffset;
    for (const ResourceNode* n : named) {
        nameOffset.push_back(at);
        // A 16-bit length and the UTF-16 units, without a terminator: u"MYTYPE" takes 2 + 12 = 14
        // bytes.
        at += 2 + 2 * static_cast<uint32_t>(n->name.size());
    }
    // The names can end at an offset that is only a multiple of two, so the data entries are moved
    // up to a 4-byte boundary.
    at = AlignUp(at, 4);
    std::vector<uint32_t> entryOffset;
    for (size_t i = 0; i < leaves.size(); ++i) {
        entryOffset.push_back(at);
        at += 16;
    }
    std::vector<uint32_t> dataOffset;
    for (const ResourceNode* l : leaves) {
        at = AlignUp(at, 8);
        dataOffset.push_back(at);
        at += static_cast<uint32_t>(l->data.size());
    }

    // Compares addresses, not contents, so two nodes with equal fields keep separate offsets. The
    // searched node is always in its list, since the lists were gathered from the same tree.
    auto indexOf = [](const auto& list, const ResourceNode* n) {
        return static_cast<size_t>(std::find(list.begin(), list.end(), n) - list.begin());
    };
    Bytes out;
    for (size_t i = 0; i < dirs.size(); ++i) {
        const ResourceNode& d = *dirs[i];
        uint32_t o = dirOffset[i];
        auto order = StoredOrder(d);
        uint16_t namedCount = static_cast<uint16_t>(
            std::count_if(order.begin(), order.end(), [](auto* c) { return c->named; }));
        out.Put32(o, d.characteristics);
        out.Put32(o + 4, d.timeDateStamp);
        out.Put16(o + 8, d.majorVersion);
        out.Put16(o + 10, d.minorVersion);
        out.Put16(o + 12, namedCount);
        out.Put16(o + 14, static_cast<uint16_t>(order.size() - namedCount));
        for (size_t k = 0; k < order.size(); ++k) {
            const ResourceNode* c = order[k];
            uint32_t e = o + 16 + 8 * static_cast<uint32_t>(k);
            // The high bit of the first word marks a name offset rather than an ID, and that of
            // the second a subdirectory rather than a data entry. A subdirectory at offset 32 is
            // stored as 0x80000020, so offsets must stay below 0x80000000.
            out.Put32(e, c->named ? 0x80000000u | nameOffset[indexOf(named, c)] : c->id);
            out.Put32(e + 4, c->isDirectory ? 0x80000000u | dirOffset[indexOf(dirs, c)]
                                            : entryOffset[indexOf(leaves, c)]);
        }
    }
    for (size_t i = 0; i < named.size(); ++i) {
        out.Put16(nameOffset[i], static_cast<uint16_t>(named[i]->name.size()));
        for (size_t k = 0; k < named[i]->name.size(); ++k) {
            out.Put16(nameOffset[i] + 2 + 2 * k, named[i]->name[k]);
        }
    }
    for (size_t i = 0; i < leaves.size(); ++i) {
        // The data entry holds an RVA, unlike the directory entries, whose offsets count from the
        // root: with rva 0x2000, data at offset 0x58 is stored as 0x2058.
        out.Put32(entryOffset[i], rva + dataOffset[i]);
        out.Put32(entryOffset[i] + 4, static_cast<uint32_t>(leaves[i]->data.size()));
        out.Put32(entryOffset[i] + 8, leaves[i]->codePage);
        out.PutBytes(dataOffset[i], leaves[i]->data.span());
    }
    // `at` still marks the end of the last leaf, which lies beyond the last byte written if that
    // leaf is empty and its offset was aligned up.
    out.Grow(at);
    if (layout) {
        layout->directoryOffsets = dirOffset;
        layout->dataOffsets = dataOffset;
    }
    return out;
}

ImageBuilder::Section& AddResourceSection(ImageBuilder& b, const ResourceNode& root, uint32_t rva,
                                          ResourceLayout* layout) {
    auto& s = b.AddSection(".rsrc", rva, 0x40000040);
    // The tree is built for the same rva the section gets, because its data entries contain
    // absolute RVAs; the directory size is taken only once the content exists.
    s.content = BuildResourceData(root, rva, layout);
    b.SetDataDirectory(2, rva, static_cast<uint32_t>(s.content.size()));
    return s;
}

Bytes StringBlock(const std::vector<std::u16string>& strings) {
    Bytes b;
    for (size_t k = 0; k < 16; ++k) {
        // A missing string becomes a lone zero length, and strings past the sixteenth are dropped.
        // For {u"", u"Hello"} the block is 2 + 12 + 14 * 2 = 42 bytes.
        std::u16string s = k < strings.size() ? strings[k] : std::u16string();
        b.U16(static_cast<uint16_t>(s.size())).Utf16(s);
    }
    return b;
}

Bytes VersionBlock(std::u16string_view key, uint16_t type, const Bytes& value,
                   uint16_t valueLength, const std::vector<Bytes>& children) {
    Bytes b;
    // The first word is a placeholder until the children are in. Alignment counts from this
    // block's own start, which still holds inside a parent because the parent aligns before
    // appending each child. For u"Translation" with a 4-byte value, 6 + 22 + 2 = 30 is padded to
    // 32 and the length becomes 36.
    b.U16(0).U16(valueLength).U16(type).Utf16(key).U16(0).Align(4).Append(value);
    for (const Bytes& child : children) b.Align(4).Append(child);
    b.Put16(0, static_cast<uint16_t>(b.size()));
    return b;
}

Bytes DeepMenuImage(bool pe32plus) {
    Bytes menu;
    menu.U16(0).U16(0);
    // A pop-up has no ID word between its flags and its text, whereas the item after the loop has
    // one, 7.
    for (int i = 0; i < 40; ++i) menu.U16(0x0090).Utf16(u"P").U16(0);
    menu.U16(0x0080).U16(7).Utf16(u"I").U16(0);
    ImageBuilder b(pe32plus);
    AddResourceSection(
        b, ResourceRoot({ResourceDir(4, {ResourceDir(1, {ResourceData(0x409, menu)})})}));
    return b.Build();
}

std::string ResourceReport(const Bytes& image) {
    StringSink sink;
    SetOutputSink(&sink);
    ByteView view(image.vec().data(), image.size());
    const auto* lfanew = view.At<le32>(0x3C);
    uint64_t nt = lfanew ? lfanew->value() : 0;
    ShapeReport out;
    // Magic lies 24 bytes past the NT headers' start, after the 4-byte signature and the 20-byte
    // file header. Any value other than the PE32+ one takes the 32-bit path.
    if (view.U16OrZero(nt + 24) == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        PrintResources(out, PeImage<Pe64>(view, nt));
    } else {
        PrintResources(out, PeImage<Pe32>(view, nt));
    }
    out.CheckClosed();
    EXPECT_EQ(out.Faults(), std::vector<std::string>{});
    // Flushing must come before detaching, so buffered text still reaches the sink, and detaching
    // before the return, because the sink is a local object.
    FlushOutput();
    SetOutputSink(nullptr);
    return sink.text;
}

}  // namespace tarsel::test
