// The bound import directory: modules, their forwarder references and time stamps, read at
// a file offset.
#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/name_table_builders.h"

namespace tarsel::test {
namespace {

struct BoundRef {
    std::string name;
    uint32_t stamp;
};
struct BoundModule {
    std::string name;
    uint32_t stamp;
    std::vector<BoundRef> forwarders;
};

// Descriptors, each followed by its forwarder references, a zero descriptor, then the names
// (offsets counted from the start of the directory).
Bytes BoundDirectory(const std::vector<BoundModule>& modules) {
    size_t records = 1;
    for (const auto& m : modules) records += 1 + m.forwarders.size();
    Bytes dir;
    dir.Zeros(8 * records);
    size_t at = 0;
    auto put = [&](const std::string& name, uint32_t stamp, uint16_t count) {
        dir.Put32(at, stamp);
        dir.Put16(at + 4, static_cast<uint16_t>(dir.size()));
        dir.Put16(at + 6, count);
        dir.Str(name);
        at += 8;
    };
    for (const auto& m : modules) {
        put(m.name, m.stamp, static_cast<uint16_t>(m.forwarders.size()));
        for (const auto& f : m.forwarders) put(f.name, f.stamp, 0);
    }
    return dir;
}

// An image of either width with the bound import directory in its overlay.
Bytes ImageWithBoundDirectory(bool pe32plus, const Bytes& directory, ImageBuilder& b) {
    b = ImageBuilder(pe32plus);
    b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(16);
    b.overlay = directory;
    b.SetDataDirectory(11, b.OverlayOffset(), static_cast<uint32_t>(directory.size()));
    return b.Build();
}

TEST(BoundImportTable, ModulesAndForwarders) {
    Bytes dir = BoundDirectory({
        {"KERNEL32.dll", 0x3B7D8410, {{"NTDLL.DLL", 0x3B7D8411}, {"ZERO_STAMP_FORWARDER.DLL", 0}}},
        {"USER32.dll", 0xFFFFFFFF, {}},
        {"A_MODULE_NAME_OVER_TWELVE.dll", 0x40000000, {}},
    });
    for (bool pe32plus : {false, true}) {
        ImageBuilder b(pe32plus);
        ExpectGolden(DumpNameTables(ImageWithBoundDirectory(pe32plus, dir, b)),
                     "image/bound_imports.txt");
    }
}

TEST(BoundImportTable, EmptyDirectory) {
    ImageBuilder b(false);
    EXPECT_EQ(DumpNameTables(ImageWithBoundDirectory(false, BoundDirectory({}), b)),
              "Bound import descriptors:\n\n"
              "  Module        TimeDate\n"
              "  ------------  --------\n"
              "\n");
}

TEST(BoundImportTable, DirectoryPastTheEndOfTheFile) {
    // Two forwarder references claimed, one present; the name offsets point past the end.
    Bytes dir;
    dir.U32(0x3B7D8410).U16(0x7000).U16(2);
    dir.U32(0x3B7D8411).U16(0x7000).U16(0);
    ImageBuilder b(true);
    Bytes file = ImageWithBoundDirectory(true, dir, b);
    file.Truncate(b.OverlayOffset() + dir.size());
    ExpectGolden(DumpNameTables(file), "image/bound_imports_truncated.txt");

    // A directory offset beyond the file: the headings and the note.
    ImageBuilder c(false);
    c.SetDataDirectory(11, 0x7FFFFFF0, 8);
    std::string text = DumpNameTables(c.Build());
    EXPECT_EQ(text.substr(text.size() - 34), "\n  [truncated: past end of file]\n\n");
}

}  // namespace
}  // namespace tarsel::test
