// The command line: usage text, exit statuses, switch scanning and the per-file messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/command_line.h"
#include "support/golden.h"
#include "support/image_builder.h"

namespace tarsel::test {
namespace {

// The expected outputs below place this line between the reports of two files and not after the
// last one, so a run with a single file prints none.
const std::string kSeparator(86, '=');

// With no arguments the usage text goes to standard output, not standard error, and the status is
// 1. The help switches in the next tests print the same text with status 0.
TEST(CommandLine, NoArgumentsPrintsUsageAndFails) {
    RunResult r = RunTarsel({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, UsageText);
    EXPECT_EQ(r.err, "");
}

TEST(CommandLine, UsageTextIsExact) { ExpectGolden(UsageText, "driver/usage.txt"); }

TEST(CommandLine, HelpSwitchesPrintUsageAndDumpNothing) {
    // The last two cases also name x.exe. The output must equal the usage text exactly, so a
    // message about failing to open that file would fail the test. The fourth case hides the h
    // inside a cluster of letters.
    for (auto args : std::vector<std::vector<std::string>>{
             {"-h"}, {"-?"}, {"-S", "-h", "x.exe"}, {"-SAh", "x.exe"}}) {
        RunResult r = RunTarsel(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, UsageText);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CommandLine, UnlistedSwitchGetsDiagnosticThenUsage) {
    RunResult r = RunTarsel({"-x", "a.exe"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, UsageText);
    // Only part of the message is matched, because getopt puts the program's name, as it was
    // invoked, in front of it.
    EXPECT_NE(r.err.find("invalid option -- 'x'"), std::string::npos) << r.err;
}

TEST(CommandLine, SwitchesWithoutFilesPrintNothing) {
    RunResult r = RunTarsel({"-S"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(CommandLine, ScanningStopsAtFirstFileName) {
    Bytes img = ImageBuilder(false).Build();
    TempFile f(img.span());
    RunResult r = RunTarsel({f.path(), "-S"});
    EXPECT_EQ(r.status, 0);
    std::string tail = kSeparator + "\nCouldn't open \"-S\" with CreateFile()\n";
    // Without this guard a shorter output would make the unsigned subtraction below wrap around,
    // and substr would throw instead of reporting a failed check.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST(CommandLine, DoubleDashEndsSwitches) {
    RunResult r = RunTarsel({"--", "-S"});
    // Here "-S" is the only file, so no separator precedes the message, unlike in the test above.
    EXPECT_EQ(r.out, "Couldn't open \"-S\" with CreateFile()\n");
}

TEST(CommandLine, SwitchesSetTheirFlags) {
    struct Case {
        std::vector<std::string> args;
        OptionsRecord expected;
    };
    // The seven flags that -A is expected to set. The demangleNames and debugLevel fields keep
    // their defaults, which the comparisons below check too.
    OptionsRecord all;
    all.listBaseRelocations = all.listHexDumps = all.listSymbolTable = all.listLineNumbers =
        all.listIatAddresses = all.listPdata = all.listResourceDetails = 1;
    OptionsRecord allNoDemangle = all;
    allNoDemangle.demangleNames = 0;
    OptionsRecord dd;
    // The letter d counts: given twice in one cluster, it yields level 2.
    dd.debugLevel = 2;
    OptionsRecord sh;
    sh.listSymbolTable = sh.listHexDumps = 1;
    const Case cases[] = {
        {{"-A"}, all}, {{"-AD"}, allNoDemangle}, {{"-dd"}, dd}, {{"-S", "-H"}, sh}, {{"-SH"}, sh},
    };
    for (const auto& c : cases) {
        // ParseCommandLine writes into the global Options, so each case starts from a default
        // record. Otherwise the flags set by the -A case would still be on when -dd is checked.
        ScopedOptions restore{OptionsRecord{}};
        std::vector<std::string> store = {"tarsel"};
        store.insert(store.end(), c.args.begin(), c.args.end());
        store.push_back("file");
        std::vector<char*> argv;
        // The pointers are taken only once store is complete. A later push_back could move the
        // strings and leave these pointers dangling.
        for (auto& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        CommandLine cl = ParseCommandLine(static_cast<int>(store.size()), argv.data());
        EXPECT_FALSE(cl.printUsage);
        // This is an index into argv, where the program name is 0. For -S -H the store holds four
        // strings and the file is at index 3.
        EXPECT_EQ(cl.firstFile, static_cast<int>(store.size()) - 1);
        EXPECT_EQ(Options.listBaseRelocations, c.expected.listBaseRelocations);
        EXPECT_EQ(Options.listHexDumps, c.expected.listHexDumps);
        EXPECT_EQ(Options.listSymbolTable, c.expected.listSymbolTable);
        EXPECT_EQ(Options.listLineNumbers, c.expected.listLineNumbers);
        EXPECT_EQ(Options.listIatAddresses, c.expected.listIatAddresses);
        EXPECT_EQ(Options.listPdata, c.expected.listPdata);
        EXPECT_EQ(Options.listResourceDetails, c.expected.listResourceDetails);
        EXPECT_EQ(Options.demangleNames, c.expected.demangleNames);
        EXPECT_EQ(Options.debugLevel, c.expected.debugLevel);
    }
}

TEST(CommandLine, IatSwitchChangesNothing) {
    Bytes img = ImageBuilder(true).Build();
    TempFile f(img.span());
    EXPECT_EQ(RunTarsel({"-I", f.path()}).out, RunTarsel({f.path()}).out);
}

TEST(FileReport, SeveralFilesWithAMissingOne) {
    Bytes one = {'M', 'Z'};
    Bytes other = {'x'};
    TempFile a(one.span());
    TempFile c(other.span());
    RunResult r = RunTarsel({a.path(), "/nonexistent/missing.exe", c.path()});
    EXPECT_EQ(r.status, 0);
    // The missing file takes its place in the sequence with its message alone, and the dump goes
    // on to the third file.
    std::string expected = "Dump of file " + a.path() + " (2 bytes).\n\n" +
                           "Not a Portable Executable (PE) EXE\n" + kSeparator + "\n" +
                           "Couldn't open \"/nonexistent/missing.exe\" with CreateFile()\n" +
                           kSeparator + "\n" + "Dump of file " + c.path() + " (1 bytes).\n\n" +
                           "unrecognized file format\n";
    EXPECT_EQ(r.out, expected);
}

TEST(FileReport, EmptyFileCannotBeMapped) {
    TempFile f(std::span<const uint8_t>{});
    EXPECT_EQ(RunTarsel({f.path()}).out, "Couldn't open file mapping with CreateFileMapping()\n");
}

TEST(FileReport, DirectoryAndFifoGetTheOpenMessage) {
    EXPECT_EQ(RunTarsel({"/tmp"}).out, "Couldn't open \"/tmp\" with CreateFile()\n");
    std::string fifo = "/tmp/tarsel-fifo-" + std::to_string(getpid());
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A tool that simply opened it would hang this test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(RunTarsel({fifo}).out, "Couldn't open \"" + fifo + "\" with CreateFile()\n");
    unlink(fifo.c_str());
}

TEST(FileReport, KindIsRecognisedByFirstBytes) {
    struct Case {
        Bytes input;
        std::string expected;
    };
    Bytes romLikeWrongSize;  // i386 machine, SizeOfOptionalHeader 0xE0: nothing is printed
    // The fields add up to 20 bytes, the size of a COFF file header: 2 for the machine, 14
    // skipped, 2 at offset 16 for SizeOfOptionalHeader and 2 for the characteristics.
    romLikeWrongSize.U16(0x014C).Zeros(14).U16(0xE0).Zeros(2);
    Bytes arm;  // ARM objects are not among the four machines dispatched
    arm.U16(0x01C0).Zeros(18);
    // Two inputs stop just short of a signature: a lone M lacks its Z, and the seven archive bytes
    // lack the newline that ends the eight-byte archive magic.
    const Case cases[] = {
        {Bytes{'M'}, "unrecognized file format\n"},
        {romLikeWrongSize, ""},
        {arm, "unrecognized file format\n"},
        {Bytes{'!', '<', 'a', 'r', 'c', 'h', '>'}, "unrecognized file format\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(DumpToString(c.input), c.expected);
}

}  // namespace
}  // namespace tarsel::test
