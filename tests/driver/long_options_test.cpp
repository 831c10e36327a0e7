// The long options through the real binary: exit status, the stream written, the text; the
// exit status of --strict for each way a report can be incomplete; write errors.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "report/output_buffer.h"
#include "common/output.h"
#include "driver/command_line.h"
#include "driver/file_report.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/resource_builder.h"

namespace tarsel::test {
namespace {

// The project version as the build file states it.
std::string ProjectVersion() {
    std::smatch m;
    // The match results hold iterators into this string, so it has to be a named variable that
    // outlives them, not a temporary.
    std::string cmake = ReadSourceFile("CMakeLists.txt");
    EXPECT_TRUE(std::regex_search(cmake, m, std::regex(R"(project\(tarsel VERSION ([0-9.]+))")));
    // After a failed search m is empty. The failure is already recorded above, and the empty
    // string merely keeps the callers running.
    return m.size() > 1 ? m[1].str() : "";
}

TEST(LongOptions, HelpTextIsExact) {
    ExpectGolden(HelpText(), "driver/help.txt");
}

TEST(LongOptions, StatusStreamAndText) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string errHas;  // empty: nothing on standard error
    };
    const std::string version = "tarsel " + ProjectVersion() + "\n";
    // Scanning goes left to right and the first decisive option wins: --version before --help
    // prints the version, while a bad -x before --help prints the usage text. Rejected options
    // still exit with 0, and --strict without files has no incomplete report to complain about.
    const Case cases[] = {
        {{"--help"}, 0, HelpText(), ""},
        {{"-S", "--help", "x.exe"}, 0, HelpText(), ""},
        {{"--version"}, 0, version, ""},
        {{"--version", "--help"}, 0, version, ""},
        {{"--vers"}, 0, version, ""},  // getopt_long takes an unambiguous prefix
        {{"--strict"}, 0, "", ""},
        {{"--modern", "-S"}, 0, "", ""},
        {{"--bogus", "x.exe"}, 0, UsageText, "unrecognized option '--bogus'"},
        {{"--help=yes"}, 0, UsageText, "option '--help' doesn't allow an argument"},
        {{"-x", "--help"}, 0, UsageText, "invalid option -- 'x'"},
        {{"--", "--help"}, 0, "Couldn't open \"--help\" with CreateFile()\n", ""},
    };
    for (const auto& c : cases) {
        std::string command;
        for (const auto& a : c.args) command += " " + a;
        SCOPED_TRACE("tarsel" + command);
        RunResult r = RunTarsel(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        if (c.errHas.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        }
    }
}

TEST(LongOptions, ScanningStopsAtTheFirstFileNameForLongOptionsToo) {
    Bytes img = ImageBuilder(false).Build();
    TempFile f(img.span());
    RunResult r = RunTarsel({f.path(), "--help"});
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r.out.rfind("Dump of file " + f.path(), 0), 0u);
    const std::string tail = "Couldn't open \"--help\" with CreateFile()\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// An image whose resource root lies past the end of the file: the tree listing is cut.
Bytes TruncatedImage() {
    ImageBuilder b(false);
    auto& s = b.AddSection(".rsrc", 0x2000, 0x40000040);
    s.content.Zeros(16);
    s.rawSize = 0;
    // Directory 2 is the resource directory. It keeps promising 16 bytes at 0x2000 although the
    // cut below removes them.
    b.SetDataDirectory(2, 0x2000, 16);
    Bytes file = b.Build();
    // The cut falls exactly where the section's data would begin, so the headers stay whole and
    // only the resource data is gone.
    file.Truncate(b.SectionFileOffset(0));
    return file;
}

// An image whose resource tree shares each directory twice over, 24 levels deep: the walk
// stops once it has visited more entries than the data holds.
Bytes StoppedImage() {
    Bytes d;
    for (uint32_t i = 0; i < 24; ++i) {
        // Each directory takes 32 bytes, a 16-byte header and two 8-byte entries, so directory i +
        // 1 starts at 32 * (i + 1). The high bit marks the target as a subdirectory: for i = 0 the
        // value is 0x80000020. Both entries point to the same place, so the number of paths
        // doubles at each level, up to 2^24 from only 784 bytes of data.
        uint32_t next = 0x80000000 | (32 * (i + 1));
        d.U32(0).U32(0).U16(0).U16(0).U16(0).U16(2).U32(1).U32(next).U32(2).U32(next);
    }
    // An empty directory at offset 768, where both entries of the last level point, so the tree
    // itself is well formed and has no cycle.
    d.U32(0).U32(0).U16(0).U16(0).U16(0).U16(0);
    ImageBuilder b(false);
    auto& s = b.AddSection(".rsrc", 0x2000, 0x40000040);
    s.content = d;
    b.SetDataDirectory(2, 0x2000, static_cast<uint32_t>(d.size()));
    return b.Build();
}


TEST(StrictOption, ExitStatusTwoExactlyWhenAReportIsIncomplete) {
    struct Case {
        const char* what;
        // Passed to the tool as they stand, so a case can put switches before its file names.
        std::vector<std::string> files;
        const char* note;  // a line the report holds
        int strictStatus;
    };
    // The files must exist until the loop has finished, as the cases keep only their paths. That
    // is why they are named variables and not temporaries inside the table.
    TempFile sound(ImageBuilder(true).Build().span());
    TempFile empty(std::span<const uint8_t>{});
    TempFile unknown(Bytes{'x', 'y'}.span());
    TempFile mzOnly(Bytes{'M', 'Z'}.span());
    TempFile truncated(TruncatedImage().span());
    TempFile stopped(StoppedImage().span());
    TempFile deepMenu(DeepMenuImage(true).span());
    const Case cases[] = {
        {"sound image", {sound.path()}, "Dump of file ", 0},
        {"missing file", {"/nonexistent/x.exe"}, "with CreateFile()", 2},
        {"directory", {"/tmp"}, "with CreateFile()", 2},
        {"empty file", {empty.path()}, "with CreateFileMapping()", 2},
        {"unknown format", {unknown.path()}, "unrecognized file format", 2},
        {"MZ without PE headers", {mzOnly.path()}, "Not a Portable Executable (PE) EXE", 2},
        {"truncated listing", {truncated.path()}, "[truncated: past end of file]", 2},
        {"stopped walk", {stopped.path()}, "[stopped: more resource data", 2},
        {"menu nested too deep", {"--modern", "-R", deepMenu.path()},
         "[stopped: menu nesting too deep]", 2},
        {"one bad file of two", {sound.path(), "/nonexistent/x.exe"}, "with CreateFile()", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult plain = RunTarsel(c.files);
        // The option has to come first, since scanning stops at the first file name and a later
        // --strict would be taken for a file.
        std::vector<std::string> args = {"--strict"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        RunResult strict = RunTarsel(args);
        // Without --strict even an incomplete report exits with 0.
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(strict.status, c.strictStatus);
        EXPECT_NE(plain.out.find(c.note), std::string::npos) << plain.out;
        EXPECT_EQ(strict.out, plain.out);  // the report itself does not change
        EXPECT_EQ(strict.err, "");
    }
}

void FaultingDump(Report&, ByteView) {
    raise(SIGSEGV);
}

TEST(StrictOption, MemoryFaultMarksTheReportIncomplete) {
    InstallFaultHandler();
    StringSink sink;
    SetOutputSink(&sink);
    TextReport report;
    uint64_t before = report.IncompleteNotes();
    // A sound dump comes first, to show that going through the recovery wrapper does not by itself
    // raise the count.
    EXPECT_FALSE(DumpWithFaultRecovery(report, ByteView(),
                                       [](Report& out, ByteView) { out.Raw("sound\n"); }));
    EXPECT_EQ(report.IncompleteNotes(), before);
    EXPECT_TRUE(DumpWithFaultRecovery(report, ByteView(), FaultingDump));
    EXPECT_EQ(report.IncompleteNotes(), before + 1);
    // The sink is a local variable, so it is detached before it goes out of scope.
    SetOutputSink(nullptr);
}

TEST(WriteErrors, FullDiskStopsWithOneLineAndStatusTwo) {
    const std::string sample = std::string(TARSEL_SOURCE_DIR) + "/samples/sample.exe";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {sample}, {"--strict", sample}, {"-A", sample, sample, sample}, {"--help"}}) {
        SCOPED_TRACE(args.front());
        // Each write to /dev/full fails with ENOSPC. The status is 2 with or without --strict, and
        // three files still give one error line, so the tool must stop at the first failure.
        RunResult r = RunTarsel(args, "/dev/full");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "tarsel: write error: No space left on device\n");
    }
}

TEST(WriteErrors, ClosedPipeEndsQuietly) {
    // A report far larger than a pipe holds, read only in part; with SIGPIPE at its default
    // the signal ends the process, with SIGPIPE ignored it stops at the failed write.
    const std::string sample = std::string(TARSEL_SOURCE_DIR) + "/samples/sample.exe";
    std::string files;
    for (int i = 0; i < 20; ++i) files += " '" + sample + "'";
    struct Case {
        const char* setup;
        int status;
    };
    // A shell reports a process killed by a signal as 128 plus the signal number, which is 141 for
    // SIGPIPE on Linux. The empty trap makes the shell ignore the signal, and the tool inherits
    // that, so its write fails with an error instead; this ending counts as success.
    for (const Case& c : {Case{"", 128 + SIGPIPE}, Case{"trap '' PIPE; ", 0}}) {
        SCOPED_TRACE(c.setup);
        // A writable array, because mkdtemp fills in the name in place. Each case gets its own
        // directory and cannot read the status left by the other.
        char dir[] = "/tmp/tarsel-pipe-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string d = dir;
        // The status of a pipeline is that of its last command, here head. The tool therefore runs
        // in a subshell that saves its own status and error output to files, which the checks
        // below read back.
        const std::string script = c.setup + std::string("('") + TARSEL_BINARY + "' -A" + files +
                                   " 2>'" + d + "/err'; echo $? >'" + d + "/status') | head -c 100";
        std::string head = CommandOutput(script);
        EXPECT_EQ(head.size(), 100u);
        EXPECT_EQ(CommandOutput("cat '" + d + "/status'"), std::to_string(c.status) + "\n");
        EXPECT_EQ(CommandOutput("cat '" + d + "/err'"), "");
        CommandOutput("rm -r '" + d + "'");
    }
}

}  // namespace
}  // namespace tarsel::test
