// The triage facts of --modern on built images: the fixture's section table and "File
// identity:" and "Rich Header" blocks as golden reports; the rules of the import hash, the
// Rich header, the overlay and the measured section data, case by case; the data the JSON
// renderer gets; and the digests of a file that shrinks while the worker threads read it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "report/output_buffer.h"
#include "common/background_reads.h"
#include "common/entropy.h"
#include "common/output.h"
#include "driver/file_report.h"
#include "image/file_identity.h"
#include "image/import_ordinal_names.h"
#include "image/triage_work.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/json_check.h"
#include "support/name_table_builders.h"
#include "support/peer_tools.h"
#include "support/text_lines.h"
#include "support/triage_builder.h"

namespace tarsel::test {
namespace {

// What tests/support/pefile_triage.py says of `fact` for the files of `list` (one path a
// line), one line a file: "FACT PATH VALUE...".
std::string PefileTriage(const char* fact, const std::string& list) {
    // The script reads its list from standard input, so the list goes through a temporary file,
    // which has to exist until CommandOutput has returned. The single quotes keep the shell from
    // splitting the path.
    TempFile listFile(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(list.data()), list.size()));
    return CommandOutput(PythonPefile().path + " '" TARSEL_SOURCE_DIR
                         "/tests/support/pefile_triage.py' " + fact + " < '" + listFile.path() +
                         "'");
}

// One line of that output: the file's path and the words after it ("" past the last).
struct PefileFact {
    std::string path;
    std::vector<std::string> words;
    // An index past the last word gives an empty string, so a line that is too short shows up as a
    // failed comparison instead of a read past the vector.
    std::string Word(size_t i) const { return i < words.size() ? words[i] : std::string(); }
};

// Splits on white space, so a path in the list must hold none. The first word is read and dropped:
// a line of another kind for a listed file still becomes a fact, and its words meet the expected
// value in the caller.
std::vector<PefileFact> PefileFacts(const std::string& out) {
    std::vector<PefileFact> facts;
    for (const std::string& line : Lines(out)) {
        std::istringstream words(line);
        std::string fact, word;
        PefileFact f;
        words >> fact >> f.path;
        while (words >> word) f.words.push_back(word);
        facts.push_back(std::move(f));
    }
    return facts;
}

// The options object has to live until DumpToString returns, because the dump takes the --modern
// switch from the options in force and not from an argument.
std::string ModernDump(const Bytes& file) {
    OptionsRecord o;
    o.modern = 1;
    ScopedOptions options(o);
    return DumpToString(file);
}

// The text from `heading` to the first empty line after `last` (itself looked for from the
// heading on).
std::string Between(const std::string& report, const std::string& heading,
                    const std::string& last) {
    size_t begin = report.find(heading);
    if (begin == std::string::npos) return "";
    size_t from = report.find(last, begin);
    // Without `last` the search for the empty line starts at the heading itself, so the result is
    // then the heading's own block. Passing the heading as `last` asks for just that.
    if (from == std::string::npos) from = begin;
    size_t end = report.find("\n\n", from);
    // The 2 keeps both newlines, the end of the last line and the empty line after it. A block
    // that no empty line follows runs to the end of the report.
    return report.substr(begin, end == std::string::npos ? std::string::npos : end + 2 - begin);
}

// The section table and the triage blocks of a --modern report.
std::string TriageBlocks(const std::string& report) {
    // A report without a section table makes substr throw std::out_of_range, as find then returns
    // npos, so a missing table cannot pass for an empty one.
    std::string sections = report.substr(report.find("Section Table\n"));
    // Single empty lines may stand inside the table; it ends at the first two in a row. Of those
    // three newlines, two are kept.
    sections = sections.substr(0, sections.find("\n\n\n") + 2);
    std::string identity = Between(report, "File identity:\n", "Rich Header\n");
    // Between finds "Rich Header" anywhere, even at the end of some longer line. The heading
    // counts only at the start of a line; otherwise the text is cut again, to end with the
    // identity block.
    if (identity.find("\nRich Header\n") == std::string::npos) {
        identity = Between(report, "File identity:\n", "File identity:\n");
    }
    return sections + identity;
}

template <class W>
struct Image {
    // The order of these members matters: bytes takes the buffer first, view then points into it,
    // and image is built on view. The DOS header is read through the view without a check, so the
    // buffer must hold at least that header.
    Bytes bytes;
    ByteView view;
    PeImage<W> image;
    explicit Image(Bytes b)
        : bytes(std::move(b)),
          view(bytes.data(), bytes.size()),
          image(view, view.At<IMAGE_DOS_HEADER>(0)->e_lfanew) {}
};

// Hashes the characters alone, without a terminating null, and gives lower-case hex, the form in
// which the report and pefile print a digest.
std::string Md5Hex(const std::string& text) {
    uint8_t md5[kMd5Size];
    EXPECT_TRUE(Md5Of(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                               text.size()),
                      md5));
    return LowerHex(md5);
}

TEST(TriageFixture, GoldenBlocks) {
    for (bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "PE32+" : "PE32");
        std::string report = ModernDump(TriageFixture(plus));
        // Only the triage blocks are compared, so a change elsewhere in the report leaves these
        // golden files as they are.
        ExpectGolden(TriageBlocks(report),
                     std::string("image/triage/fixture-") + (plus ? "pe32plus" : "pe32") + ".txt");
    }
}

// The pairs the fixture's imports give, written out by hand from pefile's rules.
TEST(TriageFixture, ImportHashText) {
    Image<Pe32> pe32(TriageFixture(false));
    Image<Pe64> pe64(TriageFixture(true));
    // Import entries are 4 bytes wide in PE32 and 8 in PE32+, yet both images must give the same
    // pairs: nothing of the entry width may reach the text.
    for (const ImportHash& h : {ComputeImportHash(pe32.image), ComputeImportHash(pe64.image)}) {
        EXPECT_EQ(h.text, kTriageFixtureImports);
        EXPECT_EQ(h.failure, nullptr);
        EXPECT_EQ(LowerHex(h.md5), Md5Hex(kTriageFixtureImports));
    }
}

// ---- The import hash rules, one image per case --------------------------------------------

struct ImportCase {
    const char* what;
    std::vector<ImportModule> modules;
    // Runs on the finished file, after Build, and finds its targets through the layout and the
    // builder. Null leaves the image as built.
    std::function<void(Bytes&, const ImportLayout&, const ImageBuilder&)> damage;
    // Null stands for the pairs of the long-name case, which the tests put together themselves
    // from kLongName.
    const char* expected;  // the pairs; "" for no hash
};

// Longer than the 512 bytes that are read of a name, so both the DLL name and the function name
// made from it get cut.
const std::string kLongName(600, 'x');

std::vector<ImportCase> ImportCases() {
    return {
        {"extensions: dll, ocx and sys go, others stay",
         {{"FOO.DLL", {ByName(0, "Bar")}},
          {"x.exe", {ByName(0, "A")}},
          {"y.OCX", {ByName(0, "B")}},
          {"z.sys", {ByName(0, "C")}},
          {"w.drv", {ByName(0, "D")}},
          {"noext", {ByName(0, "E")}},
          {"a.b.dll", {ByName(0, "F")}}},
         nullptr,
         "foo.bar,x.exe.a,y.b,z.c,w.drv.d,noext.e,a.b.f"},
        {"ordinals are named only for the three DLLs, by their full names",
         {{"ws2_32", {ByOrdinal(3)}},
          {"WSOCK32.dll", {ByOrdinal(10)}},
          {"oleaut32.DLL", {ByOrdinal(2)}},
          {"kernel32.dll", {ByOrdinal(5)}}},
         nullptr,
         "ws2_32.ord3,wsock32.ioctlsocket,oleaut32.sysallocstring,kernel32.ord5"},
        {"a DLL name outside the file name set counts as *invalid*",
         {{"first.dll", {ByName(0, "f1")}}, {"mid dll", {ByName(0, "f")}}, {"last.dll", {ByName(0, "f2")}}},
         nullptr,
         "first.f1,*invalid*.f,last.f2"},
        {"an empty DLL name leaves its descriptor out",
         {{"first.dll", {ByName(0, "f1")}}, {"", {ByName(0, "f")}}, {"last.dll", {ByName(0, "f2")}}},
         nullptr,
         "first.f1,last.f2"},
        {"function names with other characters, and empty ones, are left out",
         {{"k.dll",
           {ByName(0, "first"), ByName(0, "a-b"), ByName(0, "has space"), ByName(0, "a:b"),
            ByName(0, ""), ByName(0, "?mangled@@YAXXZ"), ByName(0, "a$b.c<d>(e)"),
            ByName(0, "last")}}},
         nullptr,
         "k.first,k.?mangled@@yaxxz,k.a$b.c<d>(e),k.last"},
        {"names are read up to 512 bytes, then checked",
         {{kLongName.substr(0, 550) + " " + kLongName.substr(0, 49), {ByName(0, kLongName)}}},
         nullptr,
         nullptr},
        {"a hint/name entry outside the file leaves its DLL out",
         {{"a.dll", {ByName(0, "fa")}}, {"b.dll", {ByName(0, "fb"), ByOrdinal(7), ByName(0, "gb")}},
          {"c.dll", {ByName(0, "fc")}}},
         [](Bytes& f, const ImportLayout& l, const ImageBuilder& b) {
             // b's third entry, "gb", points nowhere.
             uint32_t width = b.Pe32Plus() ? 8 : 4;
             // Turns the RVA of b's lookup table into a file offset: the section starts at RVA
             // 0x1000, so that is taken off and the section's place in the file added. Two entries
             // are then skipped, 8 bytes in PE32 and 16 in PE32+.
             uint32_t at = b.SectionFileOffset(0) + (l.lookupRva[1] - 0x1000) + 2 * width;
             // The value lacks the ordinal flag, so it is taken for the RVA of a hint/name entry,
             // far past the end of this small file. The entries before it, fb and ordinal 7, are
             // good, but they go too: the expected text holds nothing of b.
             f.Put32(at, 0x00900000);
         },
         "a.fa,c.fc"},
        {"a lookup table outside the file: the address table is read",
         {{"a.dll", {ByName(0, "fa")}}, {"b.dll", {ByName(0, "fb"), ByOrdinal(7)}}},
         [](Bytes& f, const ImportLayout& l, const ImageBuilder& b) {
             // A descriptor is 20 bytes, so this is the first field of the second one, the RVA of
             // b's lookup table. The address table holds the same entries on disk, which is why
             // both of b's pairs are still expected.
             f.Put32(b.SectionFileOffset(0) + (l.descriptorsRva - 0x1000) + 20, 0x00900000);
         },
         "a.fa,b.fb,b.ord7"},
        {"the array ends at an all-zero descriptor only; an RVA in no section is an offset",
         {{"a.dll", {ByName(0, "fa")}}, {"b.dll", {ByName(0, "fb")}}, {"c.dll", {ByName(0, "fc")}}},
         [](Bytes& f, const ImportLayout& l, const ImageBuilder& b) {
             uint32_t d = b.SectionFileOffset(0) + (l.descriptorsRva - 0x1000);
             // The table RVAs of b stay as they are, so its descriptor is not all zero and the
             // walk must go on through it, although its name field is 0.
             f.Put32(d + 20 + 4, 0);   // b: TimeDateStamp and Name 0 (the "MZ" at offset 0)
             f.Put32(d + 20 + 12, 0);
             // Five dwords are the whole 20 bytes of the third descriptor. This one does end the
             // array, so fc is missing from the expected pairs.
             for (int k = 0; k < 5; ++k) f.Put32(d + 40 + 4 * k, 0);  // c: all zero
         },
         "a.fa,mz.fb"},
        {"no import at all", {}, nullptr, ""},
    };
}

// Builds one case in three steps: lay out the imports, build the file, then damage the bytes. The
// layout is filled in only when the case has modules, so a case with a damage function must have
// some.
Bytes ImportImage(const ImportCase& c, ImportLayout* layout, bool plus) {
    ImageBuilder b(plus);
    auto& idata = b.AddSection(".idata", 0x1000, 0xC0000040);
    if (!c.modules.empty()) *layout = AddImports(b, idata, c.modules);
    // In the case without modules these zeros are all that the section holds, and no import table
    // is added to the image.
    idata.content.Zeros(16);
    Bytes f = b.Build();
    if (c.damage) c.damage(f, *layout, b);
    return f;
}

TEST(ImportHashRules, Cases) {
    // The DLL name is 550 letters, a space and 49 letters. Its first 512 bytes are letters only,
    // so the space is cut off before the check of the characters and the name does not become
    // *invalid*. The function name is cut to 512 letters as well.
    std::string longPairs = kLongName.substr(0, 512) + "." + kLongName.substr(0, 512);
    for (bool plus : {false, true}) {
        for (const ImportCase& c : ImportCases()) {
            SCOPED_TRACE(std::string(c.what) + (plus ? " (PE32+)" : " (PE32)"));
            ImportLayout layout;
            Bytes f = ImportImage(c, &layout, plus);
            ImportHash h = plus ? ComputeImportHash(Image<Pe64>(f).image)
                                : ComputeImportHash(Image<Pe32>(f).image);
            std::string expected = c.expected ? c.expected : longPairs;
            EXPECT_EQ(h.text, expected);
            EXPECT_EQ(h.HasHash(), !expected.empty());
            std::string report = ModernDump(f);
            std::string line = expected.empty() ? "none" : Md5Hex(expected);
            // The line is looked for with its newline, so a value with anything after it does not
            // match.
            EXPECT_NE(report.find("  Imphash:                      " + line + "\n"),
                      std::string::npos);
        }
    }
}

// The cases as pefile sees them: its import hash is the MD5 of the pairs expected (or empty).
TEST(ImportHashRules, CasesAgreeWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    std::string longPairs = kLongName.substr(0, 512) + "." + kLongName.substr(0, 512);
    // Holds the files until the test ends: pefile opens them by path only when PefileTriage runs,
    // after the loops.
    std::vector<std::unique_ptr<TempFile>> files;
    std::map<std::string, std::string> expected;
    std::string list;
    for (bool plus : {false, true}) {
        for (const ImportCase& c : ImportCases()) {
            ImportLayout layout;
            Bytes f = ImportImage(c, &layout, plus);
            files.push_back(std::make_unique<TempFile>(f.span(), ".dll"));
            std::string pairs = c.expected ? c.expected : longPairs;
            // The value is a label with the expected word last, "-" where there is no hash. The
            // label has spaces of its own, so the word is taken back from after the last space:
            // "no import at all (PE32): -" gives "-".
            expected[files.back()->path()] =
                std::string(c.what) + (plus ? " (PE32+): " : " (PE32): ") +
                (pairs.empty() ? "-" : Md5Hex(pairs));
            list += files.back()->path() + "\n";
        }
    }
    std::string out = PefileTriage("imphash", list);
    size_t seen = 0;
    for (const PefileFact& f : PefileFacts(out)) {
        auto it = expected.find(f.path);
        if (it == expected.end()) continue;
        ++seen;
        std::string want = it->second;
        EXPECT_EQ(want.substr(want.rfind(' ') + 1), f.Word(0)) << want;
    }
    // Without this count, a script that failed or left files out would pass, since the loop checks
    // only the lines that it got.
    EXPECT_EQ(seen, expected.size()) << out;
}

// Many descriptors share one long lookup table: the walk is cut off by the listing budget
// and shows no hash.
TEST(ImportHashRules, SharedTablesEndWithoutAHash) {
    // A small file that claims much: 2999 descriptors times 2000 entries would make 5,998,000
    // pairs. The lookup table is stored once and named again by each descriptor.
    ImageBuilder b(false);
    auto& idata = b.AddSection(".idata", 0x1000, 0xC0000040);
    std::vector<ImportEntry> entries(2000, ByOrdinal(1));
    ImportLayout l = AddImports(b, idata, {{"a.dll", entries}});
    // The new array goes behind what AddImports laid out. This is its offset in the section; its
    // RVA is 0x1000 more.
    uint32_t first = static_cast<uint32_t>(idata.content.size());
    idata.content.Zeros(20 * 3000);  // 3000 descriptors, each pointing at the one table
    // The bound leaves the last of the 3000 descriptors all zero, as the end of the array.
    for (uint32_t k = 0; k + 1 < 3000; ++k) {
        // Offset 0 of a descriptor is the RVA of the lookup table and offset 12 the RVA of the DLL
        // name. Both lead to the one module that AddImports made.
        idata.content.Put32(first + 20 * k, l.lookupRva[0]);
        idata.content.Put32(first + 20 * k + 12, l.nameRva[0]);
    }
    // Directory 1 is the import table. It has to be set after AddImports, so that the walk starts
    // at the shared descriptors and not at the array that call made.
    b.SetDataDirectory(1, 0x1000 + first, 20 * 3000);
    Image<Pe32> image(b.Build());
    ImportHash h = ComputeImportHash(image.image);
    EXPECT_FALSE(h.HasHash());
    ASSERT_NE(h.failure, nullptr);
    EXPECT_STREQ(h.failure, "the imports claim more data than the file holds");
    // The pairs gathered before the walk stops are bounded too, in proportion to the file, so a
    // small file cannot make the text grow without limit.
    EXPECT_LE(h.text.size(), 8 * image.bytes.size() + 65536);
}

// ---- The ordinal tables -------------------------------------------------------------------

TEST(OrdinalTables, AscendingSoThatTheyCanBeHalved) {
    for (const char* dll : {"ws2_32.dll", "wsock32.dll", "oleaut32.dll"}) {
        std::span<const NamedValue> table = OrdinalNameTable(dll);
        ASSERT_FALSE(table.empty()) << dll;
        // The order is strict, so a repeated ordinal fails as well: with two equal values, a
        // search by halves could land on either name.
        for (size_t i = 1; i < table.size(); ++i) {
            EXPECT_LT(table[i - 1].value, table[i].value) << dll << " entry " << i;
        }
        // Looks up each entry through the search itself, the first and the last included, where an
        // error in the bounds would show.
        for (const NamedValue& e : table) EXPECT_STREQ(OrdinalImportName(dll, e.value), e.name);
    }
    // The same address, not just equal contents: both DLLs are served by one table, so a change to
    // it reaches both.
    EXPECT_EQ(OrdinalNameTable("ws2_32.dll").data(), OrdinalNameTable("wsock32.dll").data());
    // The name needs its extension. This is the rule behind "ws2_32.ord3" in the import cases,
    // where a DLL given without .dll gets no names.
    EXPECT_TRUE(OrdinalNameTable("ws2_32").empty());
    EXPECT_EQ(OrdinalImportName("ws2_32.dll", 0), nullptr);
    EXPECT_EQ(OrdinalImportName("ws2_32.dll", 501), nullptr);
    EXPECT_STREQ(OrdinalImportName("oleaut32.dll", 2), "SysAllocString");
}

// ---- The Rich header ----------------------------------------------------------------------

const std::vector<RichSpec> kEntries = {{0x0105, 30795, 5}, {0x0001, 0, 13}, {0x00AB, 40219, 33}};

TEST(RichHeaderRules, FoundDecodedAndChecked) {
    // A wrong checksum must change ChecksumValid() and nothing else: the structure is still found,
    // and its entries and its hash come out the same.
    for (bool right : {true, false}) {
        ImageBuilder b(false);
        b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(16);
        uint32_t key = AddRichHeader(b, kEntries, right);
        Bytes f = b.Build();
        ByteView view(f.data(), f.size());
        std::optional<RichHeader> rich = FindRichHeader(view, b.ntOffset);
        ASSERT_TRUE(rich);
        EXPECT_EQ(rich->offset, 0x80u);
        EXPECT_EQ(rich->key, key);
        EXPECT_EQ(rich->ChecksumValid(), right);
        ASSERT_EQ(rich->EntryCount(), kEntries.size());
        for (size_t i = 0; i < kEntries.size(); ++i) {
            RichEntry e = rich->Entry(view, i);
            EXPECT_EQ(e.productId, kEntries[i].product);
            EXPECT_EQ(e.build, kEntries[i].build);
            EXPECT_EQ(e.count, kEntries[i].count);  // 33: rotated by 1, not 33
        }
        // The hash is of the decoded bytes, which do not depend on the key.
        Bytes clear = RichStub(kEntries, 0);
        uint8_t md5[kMd5Size];
        // The hash covers 16 + 8 * 3 = 40 bytes here: "DanS" with its three dwords of padding,
        // then the three entries of 8 bytes. "Rich" and the key after it are left out. A stub made
        // with key 0 is already in the clear, as XOR with 0 changes nothing.
        ASSERT_TRUE(Md5Of(clear.span().first(16 + 8 * kEntries.size()), md5));
        EXPECT_EQ(LowerHex(rich->hashMd5), LowerHex(md5));
    }
}

// Where the structure may lie; `pefile` tells whether pefile's get_rich_header_hash()
// finds it too: pefile looks only at 0x80 and wants the three dwords of padding zero, but
// reads past e_lfanew.
TEST(RichHeaderRules, OnlyInsideTheDosStub) {
    struct Case {
        const char* what;
        std::function<void(ImageBuilder&)> setUp;
        bool found;
        bool pefile;
    };
    // Puts the bytes at 0x80 and moves the NT headers right behind them, so that the whole
    // structure lies before e_lfanew.
    auto stub = [](ImageBuilder& b, Bytes bytes) {
        b.dosStub = std::move(bytes);
        b.ntOffset = 0x80 + static_cast<uint32_t>(b.dosStub.size());
    };
    const Case cases[] = {
        {"at 0x80", [&](ImageBuilder& b) { stub(b, RichStub(kEntries, 0x11223344)); }, true, true},
        {"no stub", [](ImageBuilder&) {}, false, false},
        {"the structure after the NT headers",
         [](ImageBuilder& b) { b.overlay.Append(RichStub(kEntries, 0x11223344)); }, false, false},
        {"\"Rich\" but no \"DanS\" under its key",
         [&](ImageBuilder& b) {
             Bytes bytes = RichStub(kEntries, 0x11223344);
             // The first dword is "DanS" under the key. With another value there, "Rich" and the
             // key are still in place but lead back to no start.
             bytes.Put32(0, 0x12345678);
             stub(b, bytes);
         },
         false, false},
        {"the key past e_lfanew (the NT signature in its place)",
         [&](ImageBuilder& b) {
             stub(b, RichStub(kEntries, 0x11223344));
             // The structure takes 16 + 24 bytes, so "Rich" stands at 0xA8 and the key at 0xAC,
             // which is just where the NT headers now begin. The key is thus no longer part of the
             // stub.
             b.ntOffset = 0x80 + 16 + 8 * static_cast<uint32_t>(kEntries.size()) + 4;
         },
         false, true},
        {"further into the stub",
         [&](ImageBuilder& b) {
             Bytes bytes;
             // The 16 zeros move the structure to 0x90. The search here goes through the stub, so
             // it is still found, while pefile looks at 0x80 alone.
             bytes.Zeros(16).Append(RichStub(kEntries, 0x11223344));
             stub(b, bytes);
         },
         true, false},
        {"padding that is not zero",
         [&](ImageBuilder& b) {
             Bytes bytes = RichStub(kEntries, 0x11223344);
             // Padding of zero is stored as the key itself. This value is the key plus 1, so it
             // decodes to 0x11223344 ^ 0x11223345 = 1.
             bytes.Put32(4, 0x11223345);
             stub(b, bytes);
         },
         true, false},
    };
    std::vector<std::unique_ptr<TempFile>> files;
    std::map<std::string, const Case*> byPath;
    std::string list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b(false);
        b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(16);
        c.setUp(b);
        Bytes f = b.Build();
        // Our own result is checked while the files are being written, before the test can be
        // skipped for want of pefile, so this half runs on every machine.
        EXPECT_EQ(FindRichHeader(ByteView(f.data(), f.size()), b.ntOffset).has_value(), c.found);
        files.push_back(std::make_unique<TempFile>(f.span(), ".exe"));
        byPath[files.back()->path()] = &c;
        list += files.back()->path() + "\n";
    }
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    std::string out = PefileTriage("rich", list);
    size_t seen = 0;
    for (const PefileFact& f : PefileFacts(out)) {
        auto it = byPath.find(f.path);
        if (it == byPath.end()) continue;
        ++seen;
        EXPECT_EQ(f.Word(0) != "-", it->second->pefile) << it->second->what;
    }
    EXPECT_EQ(seen, byPath.size()) << out;
}

// ---- The overlay and the measured section data ---------------------------------------------

// `pefile` is what pefile's get_overlay_data_start_offset() gives, as offset and size
// ("-" for none), where it parts from tarsel: it leaves out a section whose raw data runs
// past the end of the file, and so counts the rest of that section as overlay.
TEST(OverlayRules, Cases) {
    struct Case {
        const char* what;
        std::function<void(ImageBuilder&)> setUp;
        const char* line;    // the Overlay line's value
        const char* pefile;  // pefile's offset and size
    };
    auto certificate = [](ImageBuilder& b, uint32_t trailing) {
        // The offset has to be taken before the certificate is appended, as the table begins where
        // the overlay does.
        uint32_t table = b.OverlayOffset();
        // One certificate entry of 4 + 2 + 2 + 8 = 16 bytes, the length that its first dword
        // gives.
        b.overlay.U32(16).U16(0x0200).U16(1).U32(0xAAAAAAAA).U32(0xBBBBBBBB);
        b.overlay.Zeros(trailing);
        // Directory 4 holds a file offset, unlike the others, which hold RVAs. Its size stays 16
        // whatever follows, so 8 trailing bytes make an overlay of 24 that holds the table and is
        // more than the table.
        b.SetDataDirectory(4, table, 16);
    };
    const Case cases[] = {
        {"nothing after the sections", [](ImageBuilder&) {}, "none", "-"},
        {"plain bytes", [](ImageBuilder& b) { b.overlay.Zeros(100); },
         "offset 00000600, size 100", "1536 100"},
        {"all certificate table", [&](ImageBuilder& b) { certificate(b, 0); },
         "offset 00000600, size 16 (certificate table)", "1536 16"},
        {"the certificate table and more", [&](ImageBuilder& b) { certificate(b, 8); },
         "offset 00000600, size 24 (holds the certificate table)", "1536 24"},
        {"a section whose raw data runs past the end",
         [](ImageBuilder& b) {
             b.overlay.Zeros(100);
             // Brings the content of .data to 0x10000 bytes, to match the size in its header. The
             // file is later cut at 0x5000, so the section claims all there is and no overlay is
             // left. pefile drops the section and counts from the end of .text at 0x400: 0x5000 -
             // 0x400 = 19456 bytes.
             b.section(1).content.Zeros(0x10000 - 0x200);
             b.section(1).rawSize = 0x10000;  // then the file is cut inside it
         },
         "none", "1024 19456"},
        {"the furthest end, not the last header's",
         [](ImageBuilder& b) {
             b.overlay.Zeros(0x300);
             // The overlay fills 0x600 to 0x900. With .text moved to 0x600 and 0x200 long, the
             // first header ends last, at 0x800, and 0x100 bytes remain. Taking the last header's
             // end would give 0x600.
             b.section(0).rawPointer = 0x600;
             b.section(0).rawSize = 0x200;
         },
         "offset 00000800, size 256", "2048 256"},
    };
    std::vector<std::unique_ptr<TempFile>> files;
    std::map<std::string, const Case*> byPath;
    std::string list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b(false);
        b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(0x200);
        b.AddSection(".data", 0x2000, 0xC0000040).content.Zeros(0x200);
        c.setUp(b);
        Bytes f = b.Build();
        // The cut needs the finished bytes, which setUp does not get, so the case is known by its
        // raw size of 0x10000.
        if (b.section(1).rawSize == 0x10000) f.Truncate(0x5000);
        std::string report = ModernDump(f);
        EXPECT_NE(report.find(std::string("  Overlay:                      ") + c.line + "\n"),
                  std::string::npos)
            << report.substr(report.find("File identity:"));
        files.push_back(std::make_unique<TempFile>(f.span(), ".exe"));
        byPath[files.back()->path()] = &c;
        list += files.back()->path() + "\n";
    }
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    std::string out = PefileTriage("overlay", list);
    size_t seen = 0;
    for (const PefileFact& f : PefileFacts(out)) {
        std::string rest;
        // Joins the words with single spaces, so that offset and size compare as one string, "1536
        // 100", and "-" stays as it is.
        for (const std::string& word : f.words) rest += (rest.empty() ? "" : " ") + word;
        auto it = byPath.find(f.path);
        if (it == byPath.end()) continue;
        ++seen;
        EXPECT_EQ(rest, it->second->pefile) << it->second->what;
    }
    EXPECT_EQ(seen, byPath.size()) << out;
}

struct MeasureCase {
    const char* what;
    uint32_t fileAlignment;
    uint32_t pointer, size;
    uint32_t expectedStart, expectedSize;
};

// The file is 0x800 bytes long in each case. A start of 0x7FF goes down to the multiple of 512
// below it, 0x600, and the size stays 0x123. With an alignment under 512 the start 0x410 is kept.
// From 0x600, a size of 0x1000 is cut to 0x200, and a start of 0x5000 leaves nothing.
const MeasureCase kMeasureCases[] = {
    {"aligned", 0x200, 0x400, 0x200, 0x400, 0x200},
    {"rounded down to 512", 0x200, 0x410, 0x200, 0x400, 0x200},
    {"rounded to 512 whatever the alignment", 0x1000, 0x7FF, 0x123, 0x600, 0x123},
    {"as stored below 512", 0x20, 0x410, 0x200, 0x410, 0x200},
    {"cut at the end of the file", 0x200, 0x600, 0x1000, 0x600, 0x200},
    {"past the end of the file", 0x200, 0x5000, 0x200, 0, 0},
};

// A 0x800-byte image whose one section's header says `c`; the bytes after the headers
// differ from each other, so that every start and length gives another MD5.
Bytes MeasureImage(const MeasureCase& c) {
    ImageBuilder b(false);
    auto& s = b.AddSection(".text", 0x1000, 0x60000020);
    s.content.Zeros(0x200);
    s.rawPointer = c.pointer;
    s.rawSize = c.size;
    Bytes f = b.Build();
    // Growing and then cutting gives exactly 0x800 bytes, whichever side of that length the built
    // file was on.
    f.Grow(0x800);
    f.Truncate(0x800);
    // Starts past the headers, to leave them intact. i * 37 alone repeats every 256 bytes, so data
    // from 0x400 and from 0x600 would be equal; adding i >> 8 makes them begin with 4 and 6.
    for (uint32_t i = 0x200; i < 0x800; ++i) f.Put8(i, static_cast<uint8_t>(i * 37 + (i >> 8)));
    // Offset 36 of the optional header is FileAlignment. It is changed in the finished file, so
    // the value steers only the reading and not how the builder placed the data.
    f.Put32(b.OptionalHeaderOffset() + 36, c.fileAlignment);
    return f;
}

TEST(SectionMeasures, RawDataAsTheLoaderReadsIt) {
    for (const MeasureCase& c : kMeasureCases) {
        SCOPED_TRACE(c.what);
        Image<Pe32> image(MeasureImage(c));
        auto data = MeasuredSectionData(image.image, image.image.Sections()[0]);
        EXPECT_EQ(data.size(), c.expectedSize);
        // Empty data has no start worth comparing, so only its size is checked. Otherwise the
        // pointer must lie in the view itself, which shows that the data is not a copy.
        if (c.expectedSize != 0) {
            EXPECT_EQ(data.data(), image.view.data() + c.expectedStart);
        }
    }
}

TEST(SectionMeasures, CasesAgreeWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    std::vector<std::unique_ptr<TempFile>> files;
    std::map<std::string, std::pair<const MeasureCase*, std::string>> ours;
    std::string list;
    for (const MeasureCase& c : kMeasureCases) {
        Bytes f = MeasureImage(c);
        // Takes a copy of the bytes, because the same ones are written to a file for pefile
        // further down.
        Image<Pe32> image(f);
        auto data = MeasuredSectionData(image.image, image.image.Sections()[0]);
        uint8_t md5[kMd5Size];
        ASSERT_TRUE(Md5Of(data, md5));
        char entropy[16];
        EntropyText(ShannonEntropy(data), entropy, sizeof entropy);
        files.push_back(std::make_unique<TempFile>(f.span(), ".exe"));
        ours[files.back()->path()] = {&c, std::string(entropy) + " " + LowerHex(md5)};
        list += files.back()->path() + "\n";
    }
    std::string out = PefileTriage("section", list);
    size_t seen = 0;
    for (const PefileFact& f : PefileFacts(out)) {
        auto it = ours.find(f.path);
        if (it == ours.end()) continue;
        ++seen;
        // The words: the section's number, its entropy, its MD5.
        char rounded[16];
        // Our entropy is text with four decimals, so pefile's number is brought to the same form
        // and the two are compared as strings.
        std::snprintf(rounded, sizeof rounded, "%.4f", std::strtod(f.Word(1).c_str(), nullptr));
        EXPECT_EQ(it->second.second, std::string(rounded) + " " + f.Word(2))
            << it->second.first->what;
    }
    EXPECT_EQ(seen, ours.size()) << out;
}

// Many headers name one run of raw data: it is measured as far as a listing budget goes
// (twice the file and 64 KiB), the rest of the sections show "?".
TEST(SectionMeasures, SharedRawDataStopsAtTheBudget) {
    ImageBuilder b(false);
    auto& text = b.AddSection(".text", 0x1000, 0x60000020);
    for (uint32_t i = 0; i < 0x10000; ++i) text.content.U8(static_cast<uint8_t>(i * 13));
    constexpr uint32_t kShared = 400;
    for (uint32_t k = 0; k < kShared; ++k) {
        auto& s = b.AddSection(".same", 0x20000 + 0x1000 * k, 0x40000040);
        // No raw data while the file is built, so the builder stores the 64 KiB once, for .text.
        // The shared range is written into the headers afterwards.
        s.rawPointer = 0;
        s.rawSize = 0;
    }
    Bytes f = b.Build();
    // Starts at 1, since header 0 is that of .text, whose data the others are made to share.
    for (uint32_t k = 1; k <= kShared; ++k) {
        f.Put32(b.SectionHeaderOffset(k) + 16, 0x10000);                // SizeOfRawData
        f.Put32(b.SectionHeaderOffset(k) + 20, b.SectionFileOffset(0));  // PointerToRawData
    }
    std::string report = ModernDump(f);
    size_t measured = 0, unmeasured = 0;
    for (const std::string& line : Lines(report)) {
        // This test must come first, as the shorter prefix below matches the unmeasured lines too.
        if (StartsWith(line, "    entropy: ?  MD5: ?")) {
            ++unmeasured;
        } else if (StartsWith(line, "    entropy: ")) {
            ++measured;
        }
    }
    // The budget covers (2 * size + 64 KiB) / 64 KiB runs of 64 KiB.
    size_t fits = (2 * f.size() + 65536) / 0x10000;
    EXPECT_EQ(measured, fits);
    // Each section must have its line, measured or not: the budget may cost a section its values
    // but not its place in the table.
    EXPECT_EQ(measured + unmeasured, kShared + 1);
}

// ---- The data ------------------------------------------------------------------------------

TEST(TriageData, JsonOfTheBlocks) {
    OptionsRecord o;
    o.modern = 1;
    ScopedOptions options(o);
    Image<Pe32> image(TriageFixture(false));
    StringSink sink;
    SetOutputSink(&sink);
    {
        // The inner block ends the report and the triage object while the sink is still set,
        // before the text is looked at.
        JsonReport json;
        json.BeginFile();
        // One triage object serves both printers: the section table takes its measured sections,
        // the identity block the rest.
        ImageTriage<Pe32> triage(image.image);
        PrintSectionTable(json, image.view, image.image.SectionTableOffset(),
                          image.image.NumberOfSections(), true, nullptr, triage.Sections());
        PrintFileIdentity(json, image.image, triage);
        json.EndFile();
    }
    SetOutputSink(nullptr);
    EXPECT_EQ(JsonProblems(sink.text), "") << sink.text;
    const std::string& j = sink.text;
    std::string imphash = Md5Hex(kTriageFixtureImports);
    for (const std::string& want :
         {std::string("\"entropy\":0.0000,\"md5\":\"bf619eac0cdf3f68d496ea9344137e8b\""),
          "\"imphash\":\"" + imphash + "\"",
          std::string("\"overlay\":{\"offset\":3072,\"size\":37,\"holds_certificate_table\":false,"
                      "\"certificate_table_only\":false}"),
          std::string("\"rich_header\":{\"offset\":128,\"key\":"),
          std::string("\"checksum_valid\":false,\"hash_md5\":\""),
          std::string("\"entries\":[{\"product_id\":{\"value\":260,\"name\":\"C compiler 14.x\"},"
                      "\"build\":30795,\"count\":3},"),
          std::string("{\"product_id\":{\"value\":171,\"name\":null},\"build\":40219,\"count\":2}")}) {
        EXPECT_NE(j.find(want), std::string::npos) << want << "\n" << j;
    }
    // Only the presence of these keys is checked, as the digests change with any byte of the
    // fixture.
    for (const char* key : {"\"md5\":\"", "\"sha1\":\"", "\"sha256\":\"",
                            "\"authentihash_sha256\":\"", "\"triage\":{"}) {
        EXPECT_NE(j.find(key), std::string::npos) << key;
    }
}

TEST(TriageData, DecimalValuesAreJsonNumbers) {
    StringSink sink;
    SetOutputSink(&sink);
    {
        JsonReport json;
        json.BeginFile();
        json.Datum("entropy", Value::Decimal("6.1234"));
        // Empty text stands for a value that was not measured. It has to become null, since
        // nothing at all after the colon would break the JSON.
        json.Datum("empty", Value::Decimal(""));
        json.EndFile();
    }
    SetOutputSink(nullptr);
    EXPECT_NE(sink.text.find("\"entropy\":6.1234,\"empty\":null"), std::string::npos)
        << sink.text;
    EXPECT_EQ(JsonProblems(sink.text), "");
}

// ---- A file that shrinks while it is read ---------------------------------------------------

// A fixture with a large section, so that its digests run on worker threads.
Bytes LargeFixture() {
    ImageBuilder b(true);
    auto& text = b.AddSection(".text", 0x1000, 0x60000020);
    // Twice the size at which the work goes to threads, so the file is over that limit by a wide
    // margin and follows the constant if it changes.
    for (uint32_t i = 0; i < 2 * TriageWork::kThreadedFileSize; ++i) {
        text.content.U8(static_cast<uint8_t>(i * 31 + (i >> 9)));
    }
    // The RVA lies 32 MiB up to leave room for .text; if the thread limit grows a lot, it has to
    // move as well.
    b.AddSection(".data", 0x2000000, 0xC0000040).content.Zeros(0x200);
    return b.Build();
}

// The file mapped, then cut to its first page: every read past it faults.
struct ShrunkenFile {
    void* address = MAP_FAILED;
    size_t length = 0;
    // Maps the file at its full length first and cuts it afterwards, so the addresses stay valid
    // while the pages behind them are gone. The mapping outlives both the descriptor and the
    // temporary file. Every failure leaves a sign that the caller must test: address stays
    // MAP_FAILED, or length is 0.
    explicit ShrunkenFile(const Bytes& bytes) {
        TempFile file(bytes.span());
        int fd = ::open(file.path().c_str(), O_RDWR);
        if (fd < 0) return;
        length = bytes.size();
        address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (::ftruncate(fd, 4096) != 0) length = 0;
        ::close(fd);
    }
    ~ShrunkenFile() {
        // No thread may still read the view at this point. Objects that read it are therefore
        // declared after this one, so that they are destroyed first.
        if (address != MAP_FAILED) ::munmap(address, length);
    }
    ByteView View() const { return {static_cast<const uint8_t*>(address), length}; }
};

// Runs `scenario` in a forked copy of this process and returns its exit status (its
// failed checks as bits). A recovered memory fault leaves behind what the walk it cut short
// had allocated, as the report's own recovery does; the leak checker of a sanitizer build
// would count that against the whole suite.
int InChild(const std::function<int()>& scenario) {
    // Output still in the stdio buffers would be copied into the child by fork and could be
    // written twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    // _exit leaves out the exit handlers and static destructors, so the child neither runs the
    // leak check nor ends the test program a second time.
    if (pid == 0) ::_exit(scenario());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives 128 plus its number, for instance 139 for signal 11, so a
    // fault that nobody recovered fails the test. The scenarios use only the bits 1, 2, 4 and 64,
    // which stay below that.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(TriageWorkers, AFaultEndsOnlyTheJobItCuts) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: no workers";
    Bytes bytes = LargeFixture();
    int failed = InChild([&bytes] {
        // Installed in the child, so the handlers of the test process stay as they were.
        InstallFaultHandler();
        ShrunkenFile shrunken(bytes);
        if (shrunken.address == MAP_FAILED || shrunken.length == 0) return 64;
        ByteView view = shrunken.View();
        // The headers lie in the first page; the section data past it.
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.data());
        PeImage<Pe64> image(view, dos->e_lfanew);
        // The range begins at 0x400, inside the page that is left, and runs on far past it, so the
        // section job reads some good bytes before its fault. What it had by then must not come
        // out as a result.
        TriageWork work(view, DigestLayoutOf(image), {view.Bytes(0x400, 0x1000000)}, 1);
        // The workers take every job and end each at its fault; none is left to this thread.
        WaitForBackgroundReaders();
        // Each kind of job has a bit of its own, so the exit status tells which of them handed out
        // a result in spite of its fault.
        int result = 0;
        if (work.File().ok) result |= 1;
        // Empty text is the mark of a section without values. Both fields must be empty, as one
        // alone would be left over from a job that was cut short.
        if (work.Sections()[0].md5[0] != '\0' || work.Sections()[0].entropy[0] != '\0') {
            result |= 2;
        }
        const char* failure = work.Authentihash().failure;
        if (!failure || std::string(failure) != "memory fault while reading the file") result |= 4;
        return result;
    });
    EXPECT_EQ(failed, 0) << "1: file digests, 2: section, 4: Authenticode digest, 64: set-up";
}

TEST(TriageWorkers, AReportCutShortWaitsForTheWorkers) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: no workers";
    Bytes bytes = LargeFixture();
    int failed = InChild([&bytes] {
        InstallFaultHandler();
        OptionsRecord o;
        o.modern = 1;
        ScopedOptions options(o);
        ShrunkenFile shrunken(bytes);
        if (shrunken.address == MAP_FAILED || shrunken.length == 0) return 64;
        StringSink sink;
        SetOutputSink(&sink);
        TextReport report;
        bool faulted = DumpWithFaultRecovery(report, shrunken.View(), DumpFileContents);
        // Has to come before the sink is taken away, so that text the report still holds, the
        // memory-fault line among it, reaches the string.
        report.Flush();
        SetOutputSink(nullptr);
        int result = faulted ? 0 : 1;
        if (sink.text.find(kMemoryFaultText) == std::string::npos) result |= 2;
        // Every worker has finished before the view could be unmapped: nothing to wait for.
        WaitForBackgroundReaders();
        // On return the view is unmapped, as shrunken goes out of scope. A worker still reading
        // would then fault outside any recovery and show as a signal in the exit status.
        return result;
    });
    EXPECT_EQ(failed, 0) << "1: no fault, 2: no memory-fault line, 64: set-up";
}

}  // namespace
}  // namespace tarsel::test
