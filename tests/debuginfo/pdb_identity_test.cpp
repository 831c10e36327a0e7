// What --modern adds to the debug directory: the data of its EX_DLLCHARACTERISTICS and REPRO
// entries below their rows, and the PDB identity lines after the rows.
#include <gtest/gtest.h>

#include "debuginfo/debug_directory.h"
#include "debuginfo/debug_test_util.h"
#include "support/golden.h"
#include "support/report_bound.h"

namespace tarsel::test {
namespace {

struct Record {
    uint32_t type;  // debug entry type
    Bytes data;
    int64_t sizeOfData = -1;  // -1: the data's size
};

Bytes Rsds(uint8_t firstGuidByte, uint32_t age, std::string_view path) {
    Bytes b;
    b.Str("RSDS", false);
    for (uint8_t i = 0; i < 16; ++i) b.U8(firstGuidByte + i);
    b.U32(age).Str(path);
    return b;
}

Bytes Nb10(uint32_t signature, uint32_t age, std::string_view path) {
    Bytes b;
    b.Str("NB10", false).U32(0).U32(signature).U32(age).Str(path);
    return b;
}

// A directory at offset 0x10 with one entry per record, each record's data after it.
Bytes Directory(const std::vector<Record>& records) {
    Bytes b;
    b.Zeros(0x10);
    uint32_t at = 0x10 + 28 * static_cast<uint32_t>(records.size());
    for (const Record& r : records) {
        uint32_t size = r.sizeOfData < 0 ? static_cast<uint32_t>(r.data.size())
                                         : static_cast<uint32_t>(r.sizeOfData);
        b.U32(0).U32(0).U16(0).U16(0).U32(r.type).U32(size).U32(0x3000 + at).U32(at);
        at += static_cast<uint32_t>(r.data.size());
    }
    for (const Record& r : records) b.Append(r.data);
    return b;
}

std::string Modern(const Bytes& file, uint32_t size) {
    OptionsRecord o;
    o.modern = 1;
    ScopedOptions scoped(o);
    ExactBuffer buffer(file);
    return Capture([&] {
        TextReport report;
        PrintDebugDirectory(report, buffer.view(), 0x10, size);
    });
}

// A REPRO entry's data: the hash's length, then the hash (bytes first, first + 1, ...).
Bytes Repro(uint32_t length, uint32_t present, uint8_t first) {
    Bytes b;
    b.U32(length);
    for (uint32_t i = 0; i < present; ++i) b.U8(static_cast<uint8_t>(first + i));
    return b;
}

Bytes Dword(uint32_t v) {
    return Bytes{}.U32(v);
}

TEST(DebugEntryData, ExDllCharacteristicsAndReproHashes) {
    std::vector<Record> records = {
        // Flags by name in bit order; a bit without one as a number.
        {20, Dword(0x41)},
        {20, Dword(0x1FF)},
        // An entry too short for the flags, or for the hash length, adds nothing.
        {20, Dword(0x01), 2},
        {16, Repro(32, 32, 0xA0)},
        // 32 bytes a line.
        {16, Repro(40, 40, 0x10)},
        // The hash ends with the entry's data.
        {16, Repro(0x100, 16, 0x30), 4 + 16},
        {16, Bytes{}},
        {16, Repro(0, 0, 0)},
        {2, Rsds(0x10, 3, "app.pdb")},
    };
    Bytes file = Directory(records);
    ExpectGolden(Modern(file, 28 * static_cast<uint32_t>(records.size())),
                 "debug/entry_data_modern.txt");
}

// Data that the file cuts short ends with the truncation note, indented like the lines
// below the row; without --modern the rows are all there is.
TEST(DebugEntryData, DataPastTheEndOfTheFile) {
    const std::string exRow =
        "  EX_DLLCHARACTERISTICS  00000004 0000302C 0000002C 00000000 00000000 0.00\n";
    struct Case {
        const char* what;
        Record record;
        uint32_t cut;  // bytes of the data that the file leaves out
        std::string expected;  // the report from the first row on
    };
    const Case cases[] = {
        {"flags cut", {20, Dword(0x41)}, 2, exRow + "    [truncated: past end of file]\n"},
        {"flags past the end", {20, Dword(0x41), 4}, 4,
         exRow + "    [truncated: past end of file]\n"},
        {"hash cut", {16, Repro(32, 32, 0)}, 22,
         "  REPRO                  00000024 0000302C 0000002C 00000000 00000000 0.00\n"
         "    Hash: 00010203040506070809\n"
         "    [truncated: past end of file]\n"},
        {"hash length cut", {16, Repro(32, 32, 0)}, 34,
         "  REPRO                  00000024 0000302C 0000002C 00000000 00000000 0.00\n"
         "    [truncated: past end of file]\n"},
    };
    for (const Case& c : cases) {
        Bytes file = Directory({c.record});
        file.Truncate(file.size() - c.cut);
        std::string out = Modern(file, 28);
        size_t rows = out.find('\n', out.find("  ---")) + 1;
        EXPECT_EQ(out.substr(rows), c.expected) << c.what;
        ExactBuffer buffer(file);
        std::string classic = Capture([&] {
            TextReport report;
            PrintDebugDirectory(report, buffer.view(), 0x10, 28);
        });
        EXPECT_EQ(classic.find("[truncated"), std::string::npos) << c.what;
    }
}

// Many REPRO entries can point at one long hash: the listing's budget (twice the file)
// lets a few through, then the note, and no more hashes.
TEST(DebugEntryData, ManyEntriesSharingOneLongHashStayBounded) {
    const uint32_t kEntries = 2000;
    const uint32_t kHash = 50000;
    Bytes file;
    file.Zeros(0x10);
    uint32_t data = 0x10 + 28 * kEntries;
    for (uint32_t i = 0; i < kEntries; ++i) {
        file.U32(0).U32(0).U16(0).U16(0).U32(16).U32(4 + kHash).U32(0).U32(data);
    }
    file.Append(Repro(kHash, kHash, 0));
    std::string out = Modern(file, 28 * kEntries);
    EXPECT_LT(out.size(), ReportBound(file.size()));
    size_t hashes = 0;
    for (size_t at = out.find("Hash:"); at != std::string::npos; at = out.find("Hash:", at + 1)) {
        ++hashes;
    }
    EXPECT_GT(hashes, 1u);
    EXPECT_LT(hashes, 10u);
    size_t note = out.find("    [truncated: past end of file]\n");
    ASSERT_NE(note, std::string::npos);
    EXPECT_EQ(out.find("Hash:", note), std::string::npos);
    EXPECT_EQ(out.find("[truncated", out.find('\n', note)), std::string::npos);
}

TEST(PdbIdentity, RsdsAndNb10RecordsOfCodeViewEntries) {
    std::vector<Record> records = {
        {2, Rsds(0x10, 3, "C:\\build\\app.pdb")},
        {2, Nb10(0x5F3A1B2C, 2, "old.pdb")},
        // NB09 data carries no PDB identity.
        {2, Bytes{'N', 'B', '0', '9', 8, 0, 0, 0}},
        // Control characters of the path are escaped.
        {2, Rsds(0xA0, 0x1F, "evil\x1B[2J.pdb")},
        // The path ends with the entry's data, NUL or not.
        {2, Rsds(0xF0, 1, "abcdefgh.pdb"), 24 + 4},
        // Only CODEVIEW entries have one.
        {4, Rsds(0x20, 1, "misc.pdb")},
    };
    Bytes file = Directory(records);
    ExpectGolden(Modern(file, 28 * static_cast<uint32_t>(records.size())),
                 "debug/pdb_identity.txt");
}

TEST(PdbIdentity, RecordCutByTheEndOfTheFile) {
    Bytes file = Directory({{2, Rsds(0, 1, "a.pdb")}});
    file.Truncate(file.size() - 6 - 8);  // the path and half of the GUID's tail are gone
    std::string out = Modern(file, 28);
    EXPECT_EQ(out.substr(out.find("  CODEVIEW")),
              "  CODEVIEW               0000001E 0000302C 0000002C 00000000 00000000 0.00\n"
              "  [truncated: past end of file]\n");
}

TEST(PdbIdentity, ManyEntriesSharingOneLongPathStayBounded) {
    const uint32_t kEntries = 2000;
    Bytes file;
    file.Zeros(0x10);
    uint32_t data = 0x10 + 28 * kEntries;
    std::string path(50000, 'p');
    for (uint32_t i = 0; i < kEntries; ++i) {
        file.U32(0).U32(0).U16(0).U16(0).U32(2).U32(24 + 50001).U32(0).U32(data);
    }
    file.Append(Rsds(0, 1, path));
    std::string out = Modern(file, 28 * kEntries);
    EXPECT_LT(out.size(), ReportBound(file.size()));
    // The names budget (eight times the file) lets a few paths through, then the note.
    size_t paths = 0;
    for (size_t at = out.find("PDB path:"); at != std::string::npos;
         at = out.find("PDB path:", at + 1)) {
        ++paths;
    }
    EXPECT_GT(paths, 1u);
    EXPECT_LT(paths, 20u);
    std::string tail = "0A0B0C0D0E0F1\n  [truncated: past end of file]\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

}  // namespace
}  // namespace tarsel::test
