// Damaged CodeView data and debug files: every listing stops at the end of the file with
// the truncation note, and the report stays proportional to the file.
#include <gtest/gtest.h>

#include "debuginfo/codeview.h"
#include "debuginfo/debug_test_util.h"
#include "support/debug_builder.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

using CV = CodeViewBuilder;

const std::string kNote = "  [truncated: past end of file]\n";

std::string DumpCodeView(const Bytes& data) {
    ExactBuffer buffer(data);
    return Capture([&] {
        TextReport report;
        PrintCodeView(report, buffer.view(), 0);
    });
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

TEST(DamagedCodeView, DirectoryPastTheEnd) {
    Bytes data;
    data.Str("NB09", false).U32(0x10000).Zeros(8);
    EXPECT_TRUE(EndsWith(DumpCodeView(data), "lfoDirectory: 00010000\n\nOMFDirHeader:\n" + kNote));
    // Too short even for the header.
    EXPECT_EQ(DumpCodeView(Bytes{'N', 'B', '0', '9', 0}),
              "== CodeView Info at offset 00000000==\n" + kNote);
}

TEST(DamagedCodeView, HugeEntryCountListsTheEntriesThatFitInBothWalks) {
    CV cv;
    cv.Add(0x129, Bytes{1, 2, 3, 4});
    cv.Add(0x12A, CV::GlobalPub(CV::DataSymbol(0x203, 1, 0x10, 0, "_x")));
    cv.cDir = 0xFFFFFFFF;
    std::string out = DumpCodeView(cv.Build());
    EXPECT_EQ(Count(out, "  SubSection: "), 2u);
    EXPECT_EQ(Count(out, "DirectoryEntry: "), 2u);
    EXPECT_EQ(Count(out, kNote), 2u);
    EXPECT_NE(out.find("  cb: 1F\n" + kNote + "\nDirectoryEntry: 1 sstGlobalSym\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(EndsWith(out, "  S_PUB32 0001:00000010 type:0 _x\n" + kNote)) << out;
}

TEST(DamagedCodeView, GlobalPublicsLargerThanTheFile) {
    Bytes records;
    records.Append(CV::DataSymbol(0x203, 1, 0x10, 0, "_x"));
    records.Append(CV::DataSymbol(0x203, 1, 0x20, 0, "_y"));
    CV cv;
    cv.Add(0x12A, CV::GlobalPub(records, 0x7FFFFFFF));
    std::string out = DumpCodeView(cv.Build());
    EXPECT_NE(out.find("cbSymbol: 7FFFFFFF\n"), std::string::npos);
    // The walk goes on through the directory bytes that follow the records and stops at the
    // end of the file.
    EXPECT_NE(out.find("  S_PUB32 0001:00000020 type:0 _y\n"), std::string::npos) << out;
    EXPECT_TRUE(EndsWith(out, kNote)) << out;
}

TEST(DamagedCodeView, RecordLengthBeyondTheSymbols) {
    Bytes records;
    records.Append(CV::DataSymbol(0x203, 1, 0x10, 0, "_x"));
    records.U16(0xFFFF).U16(0x203).Zeros(12);
    // Within cbSymbol the long record does not fit: the walk ends without a note.
    CV fits;
    fits.Add(0x12A, CV::GlobalPub(records));
    std::string out = DumpCodeView(fits.Build());
    EXPECT_TRUE(EndsWith(out, "cbHAddr:  0\n  S_PUB32 0001:00000010 type:0 _x\n")) << out;
    // With a cbSymbol that would hold it, the record runs past the end of the file.
    CV past;
    past.Add(0x12A, CV::GlobalPub(records, 0x20000));
    out = DumpCodeView(past.Build());
    EXPECT_TRUE(EndsWith(out, "  S_PUB32 0001:00000010 type:0 _x\n" + kNote)) << out;
}

TEST(DamagedCodeView, RecordsCutByTheEndOfTheFile) {
    // A data symbol whose name runs past the end: the characters that are there, then the note.
    Bytes records;
    records.Append(CV::DataSymbol(0x203, 1, 0x10, 0, "_x"));
    records.U16(2).U16(0x203);  // its fields would follow it
    Bytes data;
    data.Str("NB09", false).U32(8).U16(16).U16(12).U32(1).U32(0).U32(0);
    data.U16(0x12A).U16(0).U32(36).U32(0x100);
    data.Append(CV::GlobalPub(records, 0x100));
    Bytes named = data;
    named.U32(0x1000).U16(1).U16(0).U8(200).Str("_partial", false);
    std::string out = DumpCodeView(named);
    EXPECT_TRUE(EndsWith(out,
                         "  S_PUB32 0001:00000010 type:0 _x\n"
                         "  S_PUB32 0001:00001000 type:0 _partial\n" +
                             kNote))
        << out;
    // Fields past the end: no record line, only the note.
    data.U32(0x1000);
    out = DumpCodeView(data);
    EXPECT_TRUE(EndsWith(out, "  S_PUB32 0001:00000010 type:0 _x\n" + kNote)) << out;
}

TEST(DamagedCodeView, ModuleNamePastTheEnd) {
    // The length byte says 9; three characters remain.
    Bytes module;
    module.U16(0).U16(0).U16(1).Str("CV", false).U16(1).U16(0).U32(0).U32(0x10);
    module.U8(9).Str("hel", false);
    Bytes data;
    data.Str("NB09", false).U32(8).U16(16).U16(12).U32(1).U32(0).U32(0);
    data.U16(0x120).U16(1).U32(36).U32(0x100);
    data.Append(module);
    std::string out = DumpCodeView(data);
    EXPECT_TRUE(EndsWith(out,
                         "DirectoryEntry: 1 sstModule\n"
                         "  Name: hel\n" +
                             kNote +
                             "  ovlNumber: 0  iLib: 0  cSeg: 1  Style: CV\n"
                             "  SegInfo[0] Seg: 1  pad: 0  Off:0  cbSeg: 10\n"))
        << out;
    // A segment count that runs past the end: the name cannot be found.
    data.Put16(36 + 4, 0xFFFF);
    out = DumpCodeView(data);
    EXPECT_NE(out.find("  Name: (null)\n  ovlNumber: 0  iLib: 0  cSeg: FFFF  Style: CV\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(EndsWith(out, kNote)) << out;
}

TEST(DamagedCodeView, EntriesRepeatingOneSubsectionStayProportionalToTheFile) {
    // 2000 entries all pointing at one global publics subsection of 200 records.
    Bytes records;
    for (int i = 0; i < 200; ++i) records.Append(CV::DataSymbol(0x203, 1, i, 0, "_symbol"));
    Bytes publics = CV::GlobalPub(records);
    Bytes data;
    data.Str("NB09", false).U32(8 + static_cast<uint32_t>(publics.size()));
    data.Append(publics);
    data.U16(16).U16(12).U32(2000).U32(0).U32(0);
    for (int i = 0; i < 2000; ++i)
        data.U16(0x12A).U16(0).U32(8).U32(static_cast<uint32_t>(publics.size()));
    std::string out = DumpCodeView(data);
    EXPECT_LT(out.size(), 16 * data.size());
    EXPECT_GT(Count(out, "DirectoryEntry: "), 1u);
    EXPECT_LT(Count(out, "DirectoryEntry: "), 2000u);
    EXPECT_TRUE(EndsWith(out, "\n" + kNote)) << out.substr(out.size() - 200);
}

TEST(DamagedCodeView, OverlappingRecordsWithLongNamesStopAtTheBudget) {
    // 8-byte S_GDATA32 records whose name length (the first byte of the next record's
    // offset field, 0xFF) makes each name run 255 bytes over the records after it, most of
    // them control bytes that print as four characters each.
    Bytes records;
    for (int i = 0; i < 10000; ++i) records.Append({0x06, 0x00, 0x02, 0x02, 0xFF, 0x01, 0x01, 0x01});
    Bytes publics = CV::GlobalPub(records);
    Bytes data;
    data.Str("NB09", false).U32(8 + static_cast<uint32_t>(publics.size()));
    data.Append(publics);
    data.U16(16).U16(12).U32(1).U32(0).U32(0);
    data.U16(0x12A).U16(0).U32(8).U32(static_cast<uint32_t>(publics.size()));
    std::string out = DumpCodeView(data);
    const size_t shown = Count(out, "  S_GDATA32 ");
    EXPECT_GT(shown, 1u);
    EXPECT_LT(shown, 10000u);
    // The texts come to at most eight times the file plus 64 KiB; each line adds its
    // record name and a few characters.
    EXPECT_LT(out.size(), 8 * data.size() + 65536 + 16 * shown + 4096);
    EXPECT_TRUE(EndsWith(out, "\n" + kNote)) << out.substr(out.size() - 200);
}

TEST(DamagedDebugFile, DebugDataPastTheEnd) {
    DebugFileBuilder d;
    d.AddEntry(1, Bytes{}).pointerToRawData = 0x10000;
    d.AddEntry(2, Bytes{}).pointerToRawData = 0xFFFFFFFF;
    d.AddEntry(4, Bytes{}).pointerToRawData = 0x10000;
    std::string out = DumpToString(d.Build());
    EXPECT_NE(out.find("  CODEVIEW        00000000 00000000 FFFFFFFF"), std::string::npos) << out;
    EXPECT_EQ(out.find("COFF Debug Info Header"), std::string::npos);
    EXPECT_EQ(out.find("CodeView Info"), std::string::npos);
}

TEST(DamagedDebugFile, CoffHeaderAndCodeViewCutByTheEnd) {
    DebugFileBuilder d;
    Bytes coff;
    coff.U32(0xFFFFFFFF).U32(0x20).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    d.AddEntry(1, coff);
    Bytes cv;
    cv.Str("NB09", false);
    d.AddEntry(2, cv);
    Bytes file = d.Build();
    ExactBuffer buffer(file);
    std::string out = DumpToString(std::span<const uint8_t>(buffer.view().data(), file.size()));
    EXPECT_NE(out.find("COFF Debug Info Header\n  NumberOfSymbols:      FFFFFFFF\n"),
              std::string::npos);
    EXPECT_NE(out.find("Symbol Table - FFFFFFFF entries"), std::string::npos);
    EXPECT_TRUE(EndsWith(out, "== CodeView Info at offset 00000088==\n" + kNote)) << out;
}

}  // namespace
}  // namespace tarsel::test
