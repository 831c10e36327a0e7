// The CodeView dump: directory, module, global publics and segment map subsections, the
// record names, and the data symbol names given to the undecoration service.
#include "debuginfo/codeview.h"

#include <gtest/gtest.h>

#include "debuginfo/debug_test_util.h"
#include "support/debug_builder.h"
#include "support/fixture_export.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

using CV = CodeViewBuilder;

// CodeView data as the CodeView entry of a separate debug file: a fuzzing seed that reaches
// the CodeView dump, written when seeds are being collected.
void ExportCodeViewSeed(std::span<const uint8_t> codeView) {
    DebugFileBuilder d;
    d.AddSection(".text", 0x1000, 0x200, 0x60000020);
    d.AddEntry(2, Bytes().Append(codeView));
    ExportFixture(d.Build().span());
}

std::string DumpCodeView(const Bytes& data, uint64_t offset = 0) {
    ExportCodeViewSeed(data.span().subspan(offset));
    ExactBuffer buffer(data);
    return Capture([&] {
        TextReport report;
        PrintCodeView(report, buffer.view(), offset);
    });
}

TEST(CodeView, EmptyDirectoryPrintsTheHeaderBlocksOnly) {
    CV cv;
    EXPECT_EQ(DumpCodeView(cv.Build()),
              "== CodeView Info at offset 00000000==\n"
              "Signature: NB09\n"
              "lfoDirectory: 00000008\n"
              "\n"
              "OMFDirHeader:\n"
              "  cbDirHeader: 10\n"
              "  cbDirEntry: C\n"
              "  cDir: 0\n"
              "  lfoNextDir: 0\n"
              "  flags: 0\n"
              "\n"
              "OMFDirEntries:\n");
}

TEST(CodeView, EverySubsectionKind) {
    CV cv;
    cv.Add(0x120, CV::Module(0, 1, {{1, 0, 0x1234}, {2, 0x10, 0x200}}, "CV", "hello.obj"));
    cv.Add(0x120, CV::Module(0, 0, {}, "CV", "empty.obj"), 2);
    Bytes publics;
    publics.Append(CV::DataSymbol(0x203, 1, 0x1000, 0, "_main"))
        .Append(CV::NewPublicSymbol(2, 0x10, 0x1003, "_data"))
        .Append(CV::Record(0x110, Bytes{0xAA, 0xBB}))
        .Append(CV::DataSymbol(0x202, 2, 0x20, 0x74, "_count"));
    cv.Add(0x12A, CV::GlobalPub(publics), 0);
    cv.Add(0x12D,
           CV::SegMap(2, {{0x10D, 0, 0, 1, 0xFFFF, 0xFFFF, 0, 0x1234},
                          {0x109, 0, 0, 2, 0xFFFF, 0xFFFF, 0x10, 0x200}}),
           0);
    cv.Add(0x129, Bytes{0x02, 0x00, 0x06, 0x00}, 0);
    cv.Add(0x140, Bytes{0, 0, 0, 0}, 0);
    // Placed behind 0x20 bytes of something else, to show the printed offset.
    Bytes file;
    file.Zeros(0x20).Append(cv.Build());
    ExpectGolden(DumpCodeView(file, 0x20), "debug/codeview_subsections.txt");
}

TEST(CodeView, RecordAndSubsectionNames) {
    const std::pair<uint32_t, const char*> records[] = {
        {0x0001, "S_COMPILE"},  {0x000E, "S_ENTRYTHIS"},    {0x000F, "<Unknown:F>"},
        {0x0100, "S_BPREL16"},  {0x010C, "S_REGREL16"},     {0x0110, "<Unknown:110>"},
        {0x0203, "S_PUB32"},    {0x020F, "S_SLINK32"},      {0x0301, "S_GPROCMIPS"},
        {0x0403, "S_LPROCREF"}, {0x1009, "S_PUBSYM32_NEW"}, {0x0000, "<Unknown:0>"},
    };
    for (const auto& [type, name] : records) EXPECT_STREQ(SymbolRecordName(type), name) << type;
    const std::pair<uint32_t, const char*> subsections[] = {
        {0x11F, "<unknown>"},    {0x120, "sstModule"}, {0x12A, "sstGlobalPub"},
        {0x134, "sstStaticSym"}, {0x135, "<unknown>"}, {0x140, "<unknown>"},
    };
    for (const auto& [type, name] : subsections) EXPECT_STREQ(SubsectionName(type), name) << type;
}

// The text of an S_PUB32 record named `name` for segment 1, offset 0x1000, type 0.
std::string DataSymbolText(const std::string& name) {
    Bytes record = CV::DataSymbol(0x203, 1, 0x1000, 0, name);
    CV cv;
    cv.Add(0x12A, CV::GlobalPub(record), 0);
    ExportCodeViewSeed(cv.Build().span());
    ExactBuffer buffer(record);
    std::string text;
    EXPECT_TRUE(FormatDataSymbol(buffer.view(), 0, text));
    return text;
}

TEST(CodeView, DecoratedNamesGoThroughTheUndecorationService) {
    ScopedFakeUndecorator fake(
        std::map<std::string, std::string>{{"?Known@@YAHXZ", "int Known(void)"}});
    struct Case {
        int debugLevel;
        const char* name;
        const char* text;
    } cases[] = {
        {0, "_plain", "_plain"},
        {0, "?Known@@YAHXZ", "int Known(void)"},
        {1, "?Known@@YAHXZ", "int Known(void)"},
        // Not undecorated: "?member@scope@@rest" is rearranged.
        {0, "?Open@File@@QAEHXZ", "File::Open(QAEHXZ)"},
        // The first "@" starts the first "@@": everything after it stands for the scope.
        {0, "?Open@@QAEHXZ", "@QAEHXZ::Open(QAEHXZ)"},
        // No "@@": the name as stored.
        {0, "?Open@File", "?Open@File"},
        {0, "?Open", "?Open"},
        // With -d the failure is reported in the name's place.
        {1, "?Open@File@@QAEHXZ", "fail 13 on '?Open@File@@QAEHXZ'"},
        {2, "?Open", "fail 13 on '?Open'"},
    };
    for (const Case& c : cases) {
        OptionsRecord o;
        o.debugLevel = c.debugLevel;
        ScopedOptions options(o);
        EXPECT_EQ(DataSymbolText(c.name), std::string("0001:00001000 type:0 ") + c.text)
            << c.name << " at level " << c.debugLevel;
    }
    EXPECT_EQ(ScopedFakeUndecorator::lastLength, 512u);
    EXPECT_EQ(ScopedFakeUndecorator::lastFlags, 0xFFFu);
}

TEST(CodeView, DecoratedNamesWithoutTheServiceAreRearrangedAtAnyLevel) {
    ScopedNoUndecorator none;
    for (int level : {0, 1}) {
        OptionsRecord o;
        o.debugLevel = level;
        ScopedOptions options(o);
        EXPECT_EQ(DataSymbolText("?Open@File@@QAEHXZ"), "0001:00001000 type:0 File::Open(QAEHXZ)");
        EXPECT_EQ(DataSymbolText("?x"), "0001:00001000 type:0 ?x");
    }
}

TEST(CodeView, NamesWithControlCharactersAreEscaped) {
    Bytes record = CV::NewPublicSymbol(1, 2, 3,
                                       std::string("a\x01"
                                                   "b\0c",
                                                   5));
    ExactBuffer buffer(record);
    std::string text;
    EXPECT_TRUE(FormatNewPublicSymbol(buffer.view(), 0, text));
    EXPECT_EQ(text, "0001:00000002 type:3 a\\x01b\\x00c");
}

}  // namespace
}  // namespace tarsel::test
