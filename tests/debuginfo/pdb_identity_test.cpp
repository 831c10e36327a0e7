// The PDB identity lines that --modern adds after the debug directory's rows.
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
              "  CODEVIEW        0000001E 0000302C 0000002C 00000000 00000000 0.00\n"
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
