// The TLS directory and the load configuration blocks, in both widths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/name_table_builders.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kDataRva = 0x2000;

// An image whose one data section holds `content` at kDataRva, and whose directory entry
// `index` points at it with `size`.
ImageBuilder ImageWithDirectory(bool pe32plus, unsigned index, const Bytes& content,
                                uint32_t size) {
    ImageBuilder b(pe32plus);
    b.AddSection(".rdata", kDataRva, 0x40000040).content = content;
    b.SetDataDirectory(index, kDataRva, size);
    return b;
}

template <class W>
std::string Tls(const Bytes& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintTlsDirectory(report, image);
    });
}
template <class W>
std::string LoadConfig(const Bytes& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintLoadConfig(report, image);
    });
}

TEST(TlsDirectory, Pe32ValuesHaveAtLeastEightDigits) {
    Bytes tls;
    tls.U32(0x00403000).U32(0x00403010).U32(0x0040402C).U32(0x00402018).U32(0x10).U32(0);
    Bytes file = ImageWithDirectory(false, IMAGE_DIRECTORY_ENTRY_TLS, tls, 24).Build();
    ExpectGolden(Tls<Pe32>(file), "image/tls_pe32.txt");
}

TEST(TlsDirectory, Pe32PlusAddressesAreSixtyFourBitEvenWithSizeZero) {
    Bytes tls;
    tls.U64(0x140003000ull).U64(0x140003008ull).U64(0x900001234ull).U64(0x00402000ull);
    tls.U32(0).U32(0x00500000);
    // The directory's size is 0: only its RVA counts.
    Bytes file = ImageWithDirectory(true, IMAGE_DIRECTORY_ENTRY_TLS, tls, 0).Build();
    ExpectGolden(Tls<Pe64>(file), "image/tls_pe32plus.txt");
}

TEST(TlsDirectory, RunningIntoEndOfFileListsTheFieldsThatFit) {
    Bytes tls;
    tls.U64(0x140003000ull).U64(0x140003008ull).U64(0x140004000ull).U64(0).U32(0).U32(0);
    Bytes file = ImageWithDirectory(true, IMAGE_DIRECTORY_ENTRY_TLS, tls, 40).Build();
    // Keep the first two addresses and half of AddressOfIndex.
    file.Truncate(ImageBuilder(true).SectionFileOffset(0) + 20);
    EXPECT_EQ(Tls<Pe64>(file),
              "TLS directory:\n"
              "  StartAddressOfRawData: 140003000\n"
              "  EndAddressOfRawData:   140003008\n"
              "  [truncated: past end of file]\n"
              "\n");
}

TEST(TlsDirectory, AbsentOrUnlocatableDirectoryPrintsNothing) {
    Bytes tls;
    tls.Zeros(24);
    ImageBuilder none = ImageWithDirectory(false, IMAGE_DIRECTORY_ENTRY_TLS, tls, 24);
    none.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_TLS, 0, 24);
    EXPECT_EQ(Tls<Pe32>(none.Build()), "");
    ImageBuilder outside = ImageWithDirectory(false, IMAGE_DIRECTORY_ENTRY_TLS, tls, 24);
    outside.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_TLS, 0x9000, 24);
    EXPECT_EQ(Tls<Pe32>(outside.Build()), "");
}

// ---- TLS callbacks (--modern) ------------------------------------------------------------

template <class W>
std::string ModernTls(const Bytes& file) {
    OptionsRecord o;
    o.modern = 1;
    ScopedOptions scoped(o);
    return Tls<W>(file);
}

// An image whose .rdata holds the TLS directory at kDataRva, then the callback array
// (`callbacks` as stored, entries of the image's width) and then, when `exports` is set, an
// export table naming the function at RVA 0x1010 "on_attach".
ImageBuilder ImageWithCallbacks(bool pe32plus, const std::vector<uint64_t>& callbacks,
                                bool exports = true) {
    ImageBuilder b(pe32plus);
    b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(0x40);
    ImageBuilder::Section& rdata = b.AddSection(".rdata", kDataRva, 0x40000040);
    uint64_t base = b.imageBase;
    uint32_t width = pe32plus ? 8 : 4;
    uint32_t arrayRva = kDataRva + 6 * width;
    Bytes& tls = rdata.content;
    for (uint64_t field : {base + 0x3000, base + 0x3008, base + 0x2100, base + arrayRva}) {
        pe32plus ? tls.U64(field) : tls.U32(static_cast<uint32_t>(field));
    }
    tls.U32(0).U32(0);
    tls.Zeros(6 * width - tls.size());
    for (uint64_t entry : callbacks) {
        pe32plus ? tls.U64(entry) : tls.U32(static_cast<uint32_t>(entry));
    }
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_TLS, kDataRva, pe32plus ? 40 : 24);
    if (exports) {
        ExportContents e;
        e.moduleName = "tls.dll";
        e.entryPoints = {0x1030, 0x1010};
        e.names = {{"on_attach", 1}, {"other", 0}};
        AddExports(b, rdata, e);
    }
    return b;
}

TEST(TlsCallbacks, ListedWithTheirRvasAndExportNames) {
    // Two callbacks, the second named by an export; the array ends at its zero entry.
    Bytes file = ImageWithCallbacks(true, {0x140001020ull, 0x140001010ull, 0, 0x140001030ull})
                     .Build();
    ExpectGolden(ModernTls<Pe64>(file), "image/tls_callbacks_pe32plus.txt");
}

// What follows the directory block in a PE32 image.
struct CallbackCase {
    const char* what;
    std::vector<uint64_t> callbacks;
    int64_t keepAfterArray;  // >= 0: the file ends this many bytes after the array starts
    uint32_t addressOfCallBacks;  // non-zero: stored instead of the array's address
    const char* after;
};

const CallbackCase kCallbackCases[] = {
    {"an empty array", {0}, -1, 0, "TLS callbacks:\n  none\n\n"},
    {"an array that runs into the end of the file (and the exports with it)",
     {0x401010, 0x401020}, 6, 0,
     "TLS callbacks:\n"
     "  Address   RVA       Name\n"
     "  00401010  00001010\n"
     "  [truncated: past end of file]\n\n"},
    {"a callback below ImageBase has no RVA", {0x1010, 0x401010, 0}, -1, 0,
     "TLS callbacks:\n"
     "  Address   RVA       Name\n"
     "  00001010  ?\n"
     "  00401010  00001010  on_attach\n\n"},
    {"an array in no section", {0}, -1, 0x409000,
     "TLS callbacks:\n  [not entered: the array lies in no section]\n\n"},
    {"an array below ImageBase", {0}, -1, 0x2018,
     "TLS callbacks:\n  [not entered: the array lies in no section]\n\n"},
};

TEST(TlsCallbacks, ArrayEndsAtZeroOrWhereTheFileEnds) {
    for (const CallbackCase& c : kCallbackCases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b = ImageWithCallbacks(false, c.callbacks, c.keepAfterArray < 0);
        if (c.addressOfCallBacks) b.section(1).content.Put32(12, c.addressOfCallBacks);
        Bytes file = b.Build();
        if (c.keepAfterArray >= 0) {
            // The array starts after the six fields of the directory.
            file.Truncate(b.SectionFileOffset(1) + 24 + static_cast<uint32_t>(c.keepAfterArray));
        }
        std::string out = ModernTls<Pe32>(file);
        size_t block = out.find("\n\n");
        ASSERT_NE(block, std::string::npos);
        EXPECT_EQ(out.substr(block + 2), c.after);
    }
}

TEST(TlsCallbacks, OnlyWithModern) {
    Bytes file = ImageWithCallbacks(false, {0x401010, 0}).Build();
    std::string classic = Tls<Pe32>(file);
    EXPECT_EQ(classic.find("TLS callbacks"), std::string::npos);
    std::string modern = ModernTls<Pe32>(file);
    // --modern adds the list after the same directory block.
    EXPECT_EQ(modern.substr(0, classic.size()), classic);
    EXPECT_EQ(modern.substr(classic.size()),
              "TLS callbacks:\n  Address   RVA       Name\n  00401010  00001010  on_attach\n\n");
}

// The callbacks told to the shape-checking renderer: well shaped, the same text, and the
// keys of each entry (a callback outside the image has no RVA).
TEST(TlsCallbacks, WellShapedAndTheSameText) {
    Bytes file = ImageWithCallbacks(false, {0x401010, 0x10, 0}).Build();
    OptionsRecord o;
    o.modern = 1;
    ScopedOptions scoped(o);
    ShapeReport shape;
    std::string shapeText = CaptureBlock<Pe32>(file, [&](const auto& image) {
        shape.BeginFile();
        PrintTlsDirectory(shape, image);
        shape.EndFile();
    });
    EXPECT_THAT(shape.Faults(), testing::IsEmpty());
    EXPECT_EQ(shapeText, Tls<Pe32>(file));
    for (const char* path : {"tls.address_of_callbacks", "tls.callbacks[0].address",
                             "tls.callbacks[0].rva", "tls.callbacks[0].name",
                             "tls.callbacks[1].address"}) {
        EXPECT_THAT(shape.FieldPaths(), testing::Contains(path));
    }
    EXPECT_THAT(shape.FieldPaths(), testing::Not(testing::Contains("tls.callbacks[1].rva")));
}

TEST(LoadConfig, Pe32FieldsHaveNoZeroFill) {
    Bytes lc;
    lc.U32(0x48).U32(0x5F3A1B2C).U16(0).U16(0);  // Size, TimeDateStamp, version 0.0
    lc.U32(0x10).U32(0x200).U32(0x7530);         // GlobalFlagsClear, Set, timeout
    lc.U32(0x1000).U32(0x2000).U32(0x00401234);  // DeCommit thresholds, LockPrefixTable
    lc.U32(0x7FFE0000).U32(0x1000);              // MaximumAllocationSize, VM threshold
    lc.U32(0x40000).U32(0x3);                    // ProcessHeapFlags, ProcessAffinityMask
    lc.U16(0x0102).U16(0xFFFF).U32(0x00405000);  // CSDVersion, DependentLoadFlags, EditList
    lc.U32(0xDEADBEEF);                          // SecurityCookie: never read
    Bytes file = ImageWithDirectory(false, IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, lc, 0x48).Build();
    ExpectGolden(LoadConfig<Pe32>(file), "image/loadconfig_pe32.txt");
}

TEST(LoadConfig, Pe32PlusKeepsHeapFlagsBeforeAffinityMask) {
    Bytes lc;
    lc.U32(0x94).U32(0).U16(0).U16(0);           // Size, TimeDateStamp 0, version 0.0
    lc.U32(0).U32(0).U32(0);                     // flags clear/set, timeout
    lc.U64(0x100000000ull).U64(0x2000);          // DeCommit thresholds
    lc.U64(0x140001000ull).U64(0).U64(0x10000);  // LockPrefix, MaxAlloc, VM threshold
    lc.U64(0);                                   // ProcessAffinityMask (offset 64)
    lc.U32(0x40000);                             // ProcessHeapFlags (offset 72)
    lc.U16(7).U16(0).U64(0x1400050A0ull);        // CSDVersion, DLF, EditList
    // A declared size of 0 changes nothing: every field is read at its fixed offset.
    lc.Put32(0, 0);
    Bytes file = ImageWithDirectory(true, IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, lc, 0).Build();
    ExpectGolden(LoadConfig<Pe64>(file), "image/loadconfig_pe32plus.txt");
}

TEST(LoadConfig, RunningIntoEndOfFileListsTheFieldsThatFit) {
    Bytes lc;
    lc.U32(0x40).U32(0x11).U16(1).U16(2).U32(0x33);
    Bytes file = ImageWithDirectory(false, IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, lc, 0x40).Build();
    // The file ends inside GlobalFlagsSet.
    file.Truncate(ImageBuilder(false).SectionFileOffset(0) + 18);
    EXPECT_EQ(LoadConfig<Pe32>(file),
              "Image Load Configuration Directory:\n"
              "  TimeDateStamp:                 11\n"
              "  Version:                       1.2\n"
              "  GlobalFlagsClear:              33\n"
              "  [truncated: past end of file]\n"
              "\n");
}

}  // namespace
}  // namespace tarsel::test
