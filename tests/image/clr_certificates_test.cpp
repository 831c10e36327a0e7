// The .NET runtime header and the attribute certificate table.
#include <gtest/gtest.h>

#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/certificate_walk.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kTextRva = 0x2000;

template <class W>
std::string Clr(const Bytes& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintClrHeader(report, image);
    });
}
template <class W>
std::string Certificates(const Bytes& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintCertificates(report, image);
    });
}

// An IMAGE_COR20_HEADER of cb 72 and runtime version 2.5.
Bytes Cor20Header(uint32_t flags) {
    Bytes h;
    h.U32(72).U16(2).U16(5);
    h.U32(0x2050).U32(0x1A2C);     // MetaData
    h.U32(flags).U32(0x06000001);  // Flags, EntryPointToken (not shown)
    h.U32(0x3000).U32(0x100);      // Resources
    h.U32(0x3100).U32(0x80);       // StrongNameSignature
    h.Zeros(8 * 3);                // CodeManagerTable .. ExportAddressTableJumps: empty
    h.U32(0x4000).U32(0x48);       // ManagedNativeHeader
    return h;
}

Bytes ImageWithClrHeader(bool pe32plus, const Bytes& header) {
    ImageBuilder b(pe32plus);
    b.AddSection(".text", kTextRva, 0x60000020).content = header;
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR, kTextRva, 72);
    return b.Build();
}

TEST(ClrHeader, IlOnlyStrongNameSigned) {
    ExpectGolden(Clr<Pe32>(ImageWithClrHeader(false, Cor20Header(0x9))), "image/clr_flags_9.txt");
}

TEST(ClrHeader, BitsWithoutALinePrintNothingSameForBothWidths) {
    std::string text = Clr<Pe64>(ImageWithClrHeader(true, Cor20Header(0x20003)));
    ExpectGolden(text, "image/clr_flags_20003.txt");
    EXPECT_EQ(Clr<Pe32>(ImageWithClrHeader(false, Cor20Header(0x20003))), text);
}

TEST(ClrHeader, RunningIntoEndOfFileListsTheLinesThatFit) {
    Bytes file = ImageWithClrHeader(false, Cor20Header(0x1));
    // The file ends inside the Resources directory.
    file.Truncate(ImageBuilder(false).SectionFileOffset(0) + 28);
    EXPECT_EQ(Clr<Pe32>(file),
              ".NET Runtime Header:\n"
              "  Size:       72\n"
              "  Version:    2.5\n"
              "  Flags:      1\n"
              "    ILONLY\n"
              "  MetaData         rva: 00002050  size: 00001A2C\n"
              "  [truncated: past end of file]\n"
              "\n");
}

TEST(ClrHeader, AbsentOrUnlocatablePrintsNothing) {
    ImageBuilder b(false);
    b.AddSection(".text", kTextRva, 0x60000020).content = Cor20Header(1);
    EXPECT_EQ(Clr<Pe32>(b.Build()), "");
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR, 0x8000, 72);
    EXPECT_EQ(Clr<Pe32>(b.Build()), "");
}

// A WIN_CERTIFICATE entry of `length` bytes (header included; at least 8).
Bytes Certificate(uint32_t length, uint16_t revision, uint16_t type) {
    Bytes c;
    c.U32(length).U16(revision).U16(type);
    for (uint32_t i = 8; i < length; ++i) c.U8(static_cast<uint8_t>(0x30 + i));
    return c;
}

// An image with the table in its overlay, the SECURITY entry pointing at it by file offset.
Bytes ImageWithCertificates(const Bytes& table, uint32_t size, bool pe32plus = false) {
    ImageBuilder b(pe32plus);
    b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(16);
    b.overlay = table;
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY, b.OverlayOffset(), size);
    return b.Build();
}

TEST(Certificates, TypeNames) {
    Bytes table;
    table.Append(Certificate(0x20, 0x200, 2)).Append(Certificate(0x18, 0x100, 3));
    table.Append(Certificate(0x10, 0x200, 1)).Append(Certificate(0x10, 0x200, 4));
    ExpectGolden(Certificates<Pe32>(ImageWithCertificates(table, 0x58)), "image/cert_types.txt");
}

TEST(Certificates, OneEntryOfTableSize) {
    ExpectGolden(
        Certificates<Pe64>(ImageWithCertificates(Certificate(0x5B8, 0x200, 2), 0x5B8, true)),
        "image/cert_one_entry.txt");
}

TEST(Certificates, SizeZeroPrintsHeadingOnly) {
    EXPECT_EQ(Certificates<Pe32>(ImageWithCertificates(Certificate(0x10, 0x200, 2), 0)),
              "Certificates:\n\n");
}

TEST(Certificates, NoTableWithoutAnOffset) {
    ImageBuilder b(false);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY, 0, 0x10);
    EXPECT_EQ(Certificates<Pe32>(b.Build()), "");
}

// Every damaged length ends the walk: a table of the cases and what each prints after the
// heading. The walk reads a header only while the remaining count can hold one.
TEST(Certificates, DamagedLengthsEndTheWalk) {
    struct Case {
        const char* what;
        Bytes table;
        uint32_t size;
        uint32_t keep;  // bytes of the table left in the file (0: all of it)
        const char* expected;
    };
    const Case cases[] = {
        {"length 0", Certificate(8, 0x200, 2).Zeros(8), 0x10, 0,
         "  Length:   8\n  Revision: 200\n  Type:     2 (PKCS_SIGNED_DATA)\n"
         "  Length:   0\n  Revision: 0\n  Type:     0\n  [bad certificate length]\n"},
        {"length below the header", Bytes{}.U32(5).U16(0x200).U16(2).U64(0), 0x10, 0,
         "  Length:   5\n  Revision: 200\n  Type:     2 (PKCS_SIGNED_DATA)\n"
         "  [bad certificate length]\n"},
        {"longer than the table", Certificate(0x20, 0x200, 2), 0x18, 0,
         "  Length:   20\n  Revision: 200\n  Type:     2 (PKCS_SIGNED_DATA)\n"
         "  [bad certificate length]\n"},
        {"padding left after the last entry", Certificate(0x15, 0x200, 2), 0x18, 0,
         "  Length:   15\n  Revision: 200\n  Type:     2 (PKCS_SIGNED_DATA)\n"},
        {"a size below one header", Certificate(0x10, 0x200, 2), 5, 0, ""},
        {"entry data past the end of the file", Certificate(0x40, 0x200, 2), 0x40, 0x20,
         "  Length:   40\n  Revision: 200\n  Type:     2 (PKCS_SIGNED_DATA)\n"
         "  [truncated: past end of file]\n"},
        {"header past the end of the file", Certificate(0x40, 0x200, 2), 0x40, 6,
         "  [truncated: past end of file]\n"},
        {"table offset past the end of the file", Bytes{}, 0x40, 0,
         "  [truncated: past end of file]\n"},
    };
    for (const Case& c : cases) {
        Bytes file = ImageWithCertificates(c.table, c.size);
        if (c.keep) file.Truncate(file.size() - c.table.size() + c.keep);
        EXPECT_EQ(Certificates<Pe32>(file), std::string("Certificates:\n") + c.expected + "\n")
            << c.what;
    }
}

// With --modern a table of several entries heads each with its number and the count, on
// a line before its Length line.
TEST(Certificates, ModernNumbersSeveralEntries) {
    ScopedOptions modern;
    Options.modern = 1;
    Bytes table;
    table.Append(Certificate(0x18, 0x200, 1)).Append(Certificate(0x10, 0x100, 4));
    ExpectGolden(Certificates<Pe32>(ImageWithCertificates(table, 0x28)),
                 "image/cert_entries_modern.txt");
}

// The count is of the entries the listing shows, however the walk ends: the heading lines
// are the only difference from the classic listing, one before each Length line, and a
// table that shows one entry has none.
TEST(Certificates, ModernCountIsOfTheEntriesShown) {
    struct Case {
        const char* what;
        Bytes table;
        uint32_t size;
        uint32_t keep;  // bytes of the table left in the file (0: all of it)
        int shown;      // entries listed
    };
    // Entries of type 2 are left out: --modern adds a signature block under them.
    Bytes four;
    four.Append(Certificate(0x20, 0x200, 1)).Append(Certificate(0x18, 0x100, 3));
    four.Append(Certificate(0x10, 0x200, 1)).Append(Certificate(0x10, 0x200, 4));
    const Case cases[] = {
        {"four entries", four, 0x58, 0, 4},
        {"a second entry of length 0", Certificate(8, 0x200, 1).Zeros(8), 0x10, 0, 2},
        {"a second entry longer than the table",
         Certificate(8, 0x200, 1).Append(Certificate(0x20, 0x200, 1)), 0x18, 0, 2},
        {"a second entry's data past the end of the file",
         Certificate(8, 0x200, 1).Append(Certificate(0x40, 0x200, 1)), 0x48, 0x20, 2},
        {"a second header past the end of the file",
         Certificate(0x10, 0x200, 1).Append(Certificate(0x10, 0x200, 1)), 0x20, 0x14, 1},
        {"one entry and padding", Certificate(0x15, 0x200, 1), 0x18, 0, 1},
    };
    for (const Case& c : cases) {
        Bytes file = ImageWithCertificates(c.table, c.size);
        if (c.keep) file.Truncate(file.size() - c.table.size() + c.keep);
        std::string classic = Certificates<Pe32>(file);
        std::string modern;
        {
            ScopedOptions scoped;
            Options.modern = 1;
            modern = Certificates<Pe32>(file);
        }
        std::string expected;
        int number = 0;
        for (size_t at = 0; at < classic.size();) {
            size_t end = classic.find('\n', at) + 1;
            std::string line = classic.substr(at, end - at);
            if (line.rfind("  Length:", 0) == 0 && c.shown > 1) {
                expected += "  Certificate entry " + std::to_string(++number) + " of " +
                            std::to_string(c.shown) + "\n";
            }
            expected += line;
            at = end;
        }
        EXPECT_EQ(modern, expected) << c.what;
        EXPECT_EQ(number, c.shown > 1 ? c.shown : 0) << c.what << "\n" << classic;
    }
}

// The walk over the table: the offsets of the entries it takes and how it ends. Each entry
// starts at the 8-byte boundary after the one before.
TEST(CertificateWalk, StepsTo8ByteBoundaries) {
    enum class End { Done, BadLength, HeaderCut };
    struct Case {
        const char* what;
        Bytes table;
        uint32_t size;
        std::vector<uint64_t> offsets;
        End end;
    };
    // Entries of 0x0D and 0x10 bytes, the second at 0x0D or, padded, at 0x10.
    Bytes packed = Certificate(0x0D, 0x200, 2).Append(Certificate(0x10, 0x200, 1));
    Bytes padded = Certificate(0x0D, 0x200, 2).Zeros(3).Append(Certificate(0x10, 0x200, 1));
    const Case cases[] = {
        {"padded", padded, 0x20, {0, 0x10}, End::Done},
        {"packed: the second header is read at the boundary", packed, 0x1D, {0, 0x10},
         End::BadLength},
        {"padding after the last entry", Certificate(0x0F, 0x200, 2), 0x10, {0}, End::Done},
        {"the last entry without its padding",
         Certificate(0x10, 0x200, 2).Append(Certificate(0x0D, 0x200, 1)), 0x1D, {0, 0x10},
         End::Done},
        {"a length past the table", Certificate(0x18, 0x200, 2), 0x10, {0}, End::BadLength},
        {"a length below the header", Bytes{}.U32(7).U32(0x00020200), 0x08, {0},
         End::BadLength},
        {"a header past the end of the file", Certificate(0x10, 0x200, 2), 0x20, {0},
         End::HeaderCut},
    };
    for (const Case& c : cases) {
        ByteView file(c.table.vec().data(), c.table.size());
        CertificateWalk walk(file, DataDirectoryEntry{0, c.size});
        std::vector<uint64_t> offsets;
        End end = End::Done;
        while (walk.Next()) {
            offsets.push_back(walk.Offset());
            if (!walk.Step()) {
                end = End::BadLength;
                break;
            }
        }
        if (walk.HeaderCut()) end = End::HeaderCut;
        EXPECT_EQ(offsets, c.offsets) << c.what;
        EXPECT_EQ(end, c.end) << c.what;
    }
}

}  // namespace
}  // namespace tarsel::test
