// Archives: member headers, the linker members, the longnames member in both the MS and
// the GNU form, member kinds, and damaged archives.
#include "report/output_buffer.h"
#include "coff/archive.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/output.h"
#include "support/golden.h"
#include "support/object_builder.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

// A small object with no sections and no symbols: its report is the file header and an
// empty section table.
Bytes TinyObject(uint16_t machine, size_t padTo = 0) {
    ObjectBuilder o(machine);
    o.writeSymbolTable = false;
    Bytes b = o.Build();
    b.Truncate(20);
    while (b.size() < padTo) b.U8(0);
    return b;
}

// A short import header: 0x0000, 0xFFFF, then version, machine, stamp, size, hint, type,
// and the symbol and DLL names.
Bytes ShortImport(const std::string& symbol, const std::string& dll) {
    Bytes b;
    b.U16(0).U16(0xFFFF).U16(0).U16(0x8664).U32(0);
    b.U32(static_cast<uint32_t>(symbol.size() + dll.size() + 2)).U16(0).U16(0);
    b.Str(symbol).Str(dll);
    return b;
}

struct MsArchiveOffsets {
    uint32_t longMember = 0, oddMember = 0, importMember = 0;
};

// Both linker members, a longnames member, a /0 object, an odd-sized object, an import
// member by name, a short import behind a long-name reference and a third "/" member.
Bytes MsArchive(const MsArchiveOffsets& at, MsArchiveOffsets* found) {
    ArchiveBuilder a;
    Bytes first;
    first.BE32(3).BE32(at.longMember).BE32(at.oddMember).BE32(at.importMember);
    first.Str("_long_function").Str("_odd_function").Str("__imp_CreateFileA");
    a.AddMember("/", first, "1600000000");
    Bytes second;
    second.U32(3).U32(at.longMember).U32(at.oddMember).U32(at.importMember);
    second.U32(3).U16(3).U16(1).U16(2);
    second.Str("__imp_CreateFileA").Str("_long_function").Str("_odd_function");
    a.AddMember("/", second, "1600000000");
    Bytes longnames;
    longnames.Str("averyveryverylongname.obj").Str("another_long_import.obj");
    a.AddMember("//", longnames, "");
    found->longMember = a.AddMember("/0", TinyObject(0x14C), "1600000000");
    found->oddMember = a.AddMember("odd.obj/", TinyObject(0x8664, 21), "1600000000");
    found->importMember = a.AddMember("KERNEL32.dll/", ShortImport("CreateFileA", "KERNEL32.dll"));
    a.AddMember("/26", ShortImport("CloseHandle", "KERNEL32.dll"));
    a.AddMember("/", Bytes{0, 0, 0, 0}, "1600000000");
    return a.Build();
}

TEST(Archive, MsFormatLibrary) {
    MsArchiveOffsets offsets;
    MsArchive(offsets, &offsets);  // first pass: where the members land
    MsArchiveOffsets again;
    Bytes b = MsArchive(offsets, &again);
    ASSERT_EQ(again.importMember, offsets.importMember);
    ExpectGolden(DumpToString(b), "coff/archive_ms.txt");
}

// With --modern every member offset of both linker members is followed by the name of the
// member it points to, the import members show their import headers and the objects named
// like import members are dumped.
TEST(Archive, MsFormatLibraryWithTodaysMembers) {
    MsArchiveOffsets offsets;
    MsArchive(offsets, &offsets);
    MsArchiveOffsets again;
    Bytes b = MsArchive(offsets, &again);
    // The first symbol of the first linker member points at no member header.
    for (size_t i = 0; i < 4; ++i) b.Put8(72 + i, i == 0 ? 0x7F : 0xFF);
    OptionsRecord modern;
    modern.modern = 1;
    ScopedOptions s(modern);
    ExpectGolden(DumpToString(b), "coff/modern/archive_ms.txt");
}

TEST(Archive, GnuFormatLongnames) {
    ArchiveBuilder a;
    Bytes symbols;
    symbols.BE32(1).BE32(0x44).Str("DllMain");
    a.AddMember("/", symbols);
    Bytes longnames;
    // Each name ends with "/\n"; the member is padded to an even size with one "\n".
    longnames.Str("lib64_libmingwex_a-dllentry.o/\nlib64_libmingwex_a-dllmain.o/\n", false);
    ASSERT_EQ(longnames.size() % 2, 1u);
    longnames.U8('\n');
    a.AddMember("//", longnames, "");
    a.AddMember("/31", TinyObject(0x8664));
    a.AddMember("dllmain.o/", TinyObject(0x8664));
    ExpectGolden(DumpToString(a.Build()), "coff/archive_gnu.txt");
}

TEST(Archive, MembersThatAreNotCoffObjectsShowTheirHeaderOnly) {
    ArchiveBuilder a;
    Bytes elf;
    elf.U8(0x7F).Str("ELF", false).Zeros(12);
    a.AddMember("plugin.o/", elf);
    a.AddMember("lto.o/", Bytes{'B', 'C', 0xC0, 0xDE});
    Bytes bigobj;
    bigobj.U16(0).U16(0xFFFF).U16(2).U16(0x8664).Zeros(28);
    a.AddMember("big.obj/", bigobj);
    a.AddMember("empty.obj/", Bytes{});
    Bytes unknownMachine;  // a value that no published machine has
    unknownMachine.U16(0x01C5).Zeros(18);
    a.AddMember("arm.obj/", unknownMachine);
    a.AddMember("null.obj/", TinyObject(0));  // machine 0, not an import header
    std::string dump = DumpToString(a.Build());
    size_t headers = 0;
    for (size_t p = 0; (p = dump.find("Archive Member Header", p)) != std::string::npos; ++p) {
        ++headers;
    }
    EXPECT_EQ(headers, 6u);
    // Only the last member is dumped as an object.
    ASSERT_EQ(dump.find("File Header"), dump.rfind("File Header"));
    EXPECT_GT(dump.find("File Header"), dump.find("null.obj/"));
    EXPECT_NE(dump.find("0000 (unknown)"), std::string::npos);
}

// Objects of machines that the file header listing does not name (ARMv7 and ARM64EC
// print "unknown", ARM64 has a name) are objects all the same; a short import member for
// ARM64 beside them keeps its header alone.
TEST(Archive, ArmObjectsBesideAShortImportMember) {
    ArchiveBuilder a;
    ObjectBuilder armv7(0x01C4);
    armv7.AddSection(".text", 0x60020020).content.Append({0x70, 0x47});  // bx lr
    armv7.AddSymbol("thumb_fn", 1, 1, 0x20, 2);  // the Thumb bit set
    a.AddMember("armv7.obj/", armv7.Build());
    ObjectBuilder arm64(0xAA64);
    arm64.AddSection(".text", 0x60500020).content.Append({0xC0, 0x03, 0x5F, 0xD6});  // ret
    arm64.AddSymbol("arm64_fn", 0, 1, 0x20, 2);
    a.AddMember("arm64.obj/", arm64.Build());
    Bytes import = ShortImport("arm64_fn", "ARM64.dll");
    import.Put16(6, 0xAA64);
    a.AddMember("g_imp.obj/", import);  // recognised by its contents, not its name
    a.AddMember("arm64ec.obj/", TinyObject(0xA641));
    ScopedOptions options;
    Options.listSymbolTable = true;
    ExpectGolden(DumpToString(a.Build()), "coff/archive_arm_members.txt");
}

// Members of the other published families (MIPS, SH, PowerPC, EFI byte code, RISC-V,
// LoongArch, M32R, ARM64X): each is dumped, its machine named by the file header's table or
// "unknown".
TEST(Archive, ObjectsOfOtherPublishedFamilies) {
    const uint16_t machines[] = {0x0166, 0x01A2, 0x01A6, 0x01F1, 0x0266,
                                 0x0EBC, 0x5064, 0x6264, 0x9041, 0xA64E};
    ArchiveBuilder others;
    for (uint16_t machine : machines) others.AddMember("x.obj/", TinyObject(machine));
    std::string dump = DumpToString(others.Build());
    size_t at = 0;
    for (uint16_t machine : machines) {
        char line[64];
        std::snprintf(line, sizeof line, "  Machine:                      %04X (", machine);
        at = dump.find(line, at);
        ASSERT_NE(at, std::string::npos) << std::hex << machine << "\n" << dump;
    }
    EXPECT_NE(dump.find("0166 (R4000)"), std::string::npos);
    EXPECT_NE(dump.find("01F1 (unknown)"), std::string::npos);
}

TEST(Archive, DamagedArchivesStayInsideTheFileAndTheMember) {
    ArchiveBuilder a;
    // A long-name reference with no longnames member, an unconvertible date, and an object
    // whose symbol table and raw data lie beyond the member (inside the next one).
    ObjectBuilder o(0x14C);
    o.AddSection(".text", 0x60000020).content.Append({0xC3});
    o.AddSymbol("_f", 0, 1, 0x20, 2);
    Bytes obj = o.Build();
    uint32_t memberSize = o.SymbolTableOffset();     // cut before the symbols
    obj.Put32(o.SectionHeaderOffset(0) + 16, 0x40);  // raw data reaches past the member
    obj.Truncate(memberSize);
    a.AddMember("/5", obj, "-1");
    Bytes filler;
    filler.Str("SECRET-NEXT-MEMBER-BYTES", false);
    a.AddMember("next.txt/", filler, "99999999999999");
    // A Size of 9999999999: the member is clipped to the file and the walk ends.
    a.AddMember("huge.obj/", TinyObject(0x14C), "0", "9999999999");
    ScopedOptions s;
    Options.listSymbolTable = Options.listHexDumps = 1;
    std::string dump = DumpToString(a.Build());
    EXPECT_EQ(dump.find("SECRET"), std::string::npos);
    ExpectGolden(dump, "coff/archive_damaged.txt");
}

TEST(Archive, NegativeSizeStillMovesForward) {
    ArchiveBuilder a;
    a.AddMember("a.txt/", Bytes{'x', 'y'}, "0", "-61");
    a.AddMember("b.txt/", Bytes{});
    std::string dump = DumpToString(a.Build());
    // The size counts as 0: the second header is looked for right after the first and is
    // not there ("xy" is no header), so the walk ends after one member.
    EXPECT_EQ(dump.find("Archive Member Header"), dump.rfind("Archive Member Header"));
}

TEST(Archive, DamagedLinkerAndLongnamesMembers) {
    ArchiveBuilder a;
    Bytes first;  // claims 0x10000 symbols; two offsets fit
    first.BE32(0x10000).BE32(0x100).BE32(0x200);
    a.AddMember("/", first);
    Bytes second;  // indices 0 and 9 lie outside the member offsets; the last name is cut
    second.U32(1).U32(0x300).U32(3).U16(0).U16(9).U16(1).Str("_zero").Str("_nine");
    second.Str("_cut", false);
    a.AddMember("/", second);
    Bytes longnames;
    longnames.Str("first.obj").Str("unterminated\x07.obj", false);
    a.AddMember("//", longnames, "", "100");  // Size larger than the data that follows
    a.AddMember("/10", Bytes{});              // never reached: the Size runs past the end
    ExpectGolden(DumpToString(a.Build()), "coff/archive_damaged_members.txt");
}

TEST(Archive, SignatureOnlyAndShortArchives) {
    EXPECT_EQ(DumpToString(Bytes{'!', '<', 'a', 'r', 'c', 'h', '>', '\n'}), "");
    Bytes shortHeader{'!', '<', 'a', 'r', 'c', 'h', '>', '\n', '/', ' '};
    EXPECT_EQ(DumpToString(shortHeader), "  [truncated: past end of file]\n");
    StringSink sink;
    SetOutputSink(&sink);
    Bytes notArchive{'!', '<', 'a', 'r', 'c', 'x', '>', '\n'};
    ShapeReport report;
    const uint64_t incomplete = report.IncompleteNotes();
    PrintArchive(report, ByteView(notArchive.vec().data(), notArchive.size()));
    FlushOutput();
    SetOutputSink(nullptr);
    EXPECT_EQ(sink.text, "Not a valid .LIB file - signature not found\n");
    EXPECT_EQ(report.IncompleteNotes(), incomplete + 1);
}

TEST(Archive, LongNameEndsAtNulOrSlashNewline) {
    Bytes b;
    b.Str("a.obj").Str("b.o/\nc.o/\n", false).Str("d/x");
    ByteView v(b.vec().data(), b.size());
    struct Case {
        uint64_t offset;
        const char* name;
        uint64_t terminator;
    };
    for (const Case& c : {Case{0, "a.obj", 1}, Case{6, "b.o", 2}, Case{11, "c.o", 2},
                          Case{16, "d/x", 1}, Case{18, "x", 1}}) {
        uint64_t terminator = 9;
        FileString s = LongNameAt(v, c.offset, &terminator);
        EXPECT_EQ(s.view(), c.name);
        EXPECT_EQ(terminator, c.terminator);
    }
    uint64_t terminator = 9;
    EXPECT_FALSE(LongNameAt(v, b.size(), &terminator).found);
    EXPECT_FALSE(LongNameAt(ByteView(), 0, &terminator).found);
}

// The archive report of b.
std::string ArchiveReport(const Bytes& b) {
    StringSink sink;
    SetOutputSink(&sink);
    ShapeReport report;
    PrintArchive(report, ByteView(b.vec().data(), b.size()));
    FlushOutput();
    SetOutputSink(nullptr);
    report.CheckClosed();
    EXPECT_EQ(report.Faults(), std::vector<std::string>{});
    return sink.text;
}

// Member headers that all name one long name would make the report quadratic in the file
// size; the long names shown stop at eight times the file size plus 64 KiB, and the walk
// ends there with the truncation note.
TEST(Archive, HeadersSharingOneLongNameStopAtTheBudget) {
    const std::string name(20000, 'B');
    ArchiveBuilder a;
    a.AddMember("//", Bytes().Str(name + "/\n", false));
    for (int i = 0; i < 500; ++i) a.AddMember("/0", Bytes());
    Bytes b = a.Build();
    const std::string text = ArchiveReport(b);
    const size_t budget = 8 * b.size() + 65536;
    size_t named = 0;
    for (size_t at = text.find("(" + name + ")"); at != std::string::npos;
         at = text.find("(" + name + ")", at + name.size())) {
        ++named;
    }
    EXPECT_EQ(named, budget / name.size());
    const std::string end = "  Name:     /0              \n  [truncated: past end of file]\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

// Short mangled names in a linker member that demangle to long texts (527 bytes to 24 KB
// each here) stop once the names shown come to eight times the member plus 64 KiB.
TEST(Archive, ExpandingLinkerMemberNamesStopAtTheBudget) {
    std::string mangled = "_Z1fN";
    for (char c = 'a'; c <= 'j'; ++c) mangled += std::string("10abcdefghi") + c;
    mangled += "E";
    for (int i = 0; i < 200; ++i) mangled += "S8_";
    constexpr uint32_t kNames = 100;
    Bytes symbols;
    symbols.BE32(kNames);
    for (uint32_t i = 0; i < kNames; ++i) symbols.BE32(0x44);
    for (uint32_t i = 0; i < kNames; ++i) symbols.Str(mangled);
    ArchiveBuilder a;
    a.AddMember("/", symbols);
    Bytes b = a.Build();
    const std::string text = ArchiveReport(b);
    const std::string start = "  00000044  f(abcdefghia::";
    size_t shown = 0, length = 0;
    for (size_t at = text.find(start); at != std::string::npos;
         at = text.find(start, at + 1)) {
        ++shown;
        length = text.find('\n', at) - at - 12;  // one demangled name
    }
    ASSERT_GT(length, 24000u);
    EXPECT_EQ(shown, (8 * symbols.size() + 65536) / length);
    EXPECT_NE(text.find("  [truncated: past end of file]\n"), std::string::npos);
}

}  // namespace
}  // namespace tarsel::test
