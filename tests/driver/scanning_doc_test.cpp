// doc/scanning.md: every sh block of the page runs as written over a small corpus of
// fixtures and gives what the page says; and the page's claim about whole lines (in a file
// and through GNU parallel, but not through a pipe from xargs -P), checked on this machine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "common/pe_format.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/json_check.h"
#include "support/peer_tools.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

const char* const kPage = "doc/scanning.md";

// The blocks of the page fenced as ```sh, in order.
std::vector<std::string> ShellBlocks() {
    std::istringstream in(ReadSourceFile(kPage));
    std::vector<std::string> blocks;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!inside && line == "```sh") {
            inside = true;
            blocks.emplace_back();
        } else if (inside && line == "```") {
            inside = false;
        } else if (inside) {
            blocks.back() += line + "\n";
        }
    }
    EXPECT_FALSE(inside) << kPage << ": a block is not closed";
    return blocks;
}

// What each block of the page does, known by pieces of its text: every block is exactly one
// of these, and each of these is in the page exactly once.
enum class Example {
    XargsScan,
    ParallelScan,
    ParallelPipe,
    UnsignedDlls,
    PdbPaths,
    ImportHashes,
    StrictScan
};

struct KnownExample {
    Example example;
    std::vector<const char*> has;
    std::vector<const char*> lacks;
};

const KnownExample kExamples[] = {
    {Example::XargsScan, {"xargs", "> corpus.jsonl"}, {"--strict"}},
    {Example::ParallelScan, {"parallel", "> corpus.jsonl"}, {"gzip"}},
    {Example::ParallelPipe, {"parallel", "| gzip > corpus.jsonl.gz"}, {}},
    {Example::UnsignedDlls, {"jq", "authenticode_signature", "cfg"}, {}},
    {Example::PdbPaths, {"jq", ".pdb[]"}, {}},
    {Example::ImportHashes, {"jq", ".triage.imphash"}, {}},
    {Example::StrictScan, {"xargs", "--strict", "incomplete.txt"}, {}},
};

std::vector<Example> Classify(const std::string& block) {
    std::vector<Example> found;
    for (const KnownExample& k : kExamples) {
        bool all = std::all_of(k.has.begin(), k.has.end(),
                               [&](const char* s) { return block.find(s) != std::string::npos; });
        bool none = std::none_of(k.lacks.begin(), k.lacks.end(),
                                 [&](const char* s) { return block.find(s) != std::string::npos; });
        if (all && none) found.push_back(k.example);
    }
    return found;
}

// ---------------------------------------------------------------------------------------
// The corpus: fixtures whose facts are known from how they were made, two DLLs built here
// (one with Control Flow Guard, one with a certificate table), two damaged files, and many
// copies of the sample so that several processes write at once. Files of other names are
// there to be left out.

constexpr uint16_t kDllImage = 0x2022;      // EXECUTABLE_IMAGE, LARGE_ADDRESS_AWARE, DLL
constexpr uint16_t kGuardedFlags = 0x4160;  // GUARD_CF, NX_COMPAT, DYNAMIC_BASE, HIGH_ENTROPY_VA
constexpr uint32_t kCfInstrumented = 0x100;
constexpr uint32_t kRdataRva = 0x2000;

Bytes BuiltDll(bool guarded, bool withCertificate) {
    ImageBuilder b(/*pe32plus=*/true);
    b.machine = IMAGE_FILE_MACHINE_AMD64;
    b.characteristics = kDllImage;
    b.dllCharacteristics = guarded ? kGuardedFlags : 0x0160;
    b.AddSection(".text", 0x1000, 0x60000020).content.Zeros(0x10);
    auto& rdata = b.AddSection(".rdata", kRdataRva, 0x40000040);
    rdata.content.Zeros(0x180);
    if (guarded) {
        rdata.content.Put32(0, 0x140);              // Size
        rdata.content.Put32(144, kCfInstrumented);  // GuardFlags
        b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, kRdataRva, 0x40);
    }
    if (withCertificate) {
        // One WIN_CERTIFICATE of 13 bytes (revision 2.0, PKCS_SIGNED_DATA), padded to 8.
        b.overlay.U32(13).U16(0x200).U16(WIN_CERT_TYPE_PKCS_SIGNED_DATA).Zeros(5).Align(8);
        b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY, b.OverlayOffset(),
                           static_cast<uint32_t>(b.overlay.size()));
    }
    return b.Build();
}

enum class Source { Copy, Head1024, Text, GuardedDll, CertificateDll };

struct CorpusFile {
    const char* path;  // below DIR
    Source source;
    const char* fixture;  // for Copy and Head1024, relative to the source tree
    bool unsignedDllWithoutCfg;
    const char* pdb;             // the PDB path its CodeView entry names, or null
    const char* incompleteCode;  // the note that makes its report incomplete, or null
};

const CorpusFile kCorpus[] = {
    {"names/msvc-x86_64-names.dll", Source::Copy, "tests/data/names/msvc-x86_64-names.dll", true,
     nullptr, nullptr},
    {"names/mingw-i686-exports.dll", Source::Copy, "tests/data/names/mingw-i686-exports.dll", true,
     nullptr, nullptr},
    {"relocs/lld-x64-relocs.dll", Source::Copy, "tests/data/relocs/lld-x64-relocs.dll", true,
     nullptr, nullptr},
    {"Sub Folder/Upper Case.DLL", Source::Copy, "tests/data/names/msvc-i686-names.dll", true,
     nullptr, nullptr},
    {"debug/tiny.exe", Source::Copy, "tests/data/debug/tiny.exe", false, "tiny.pdb", nullptr},
    {"hardened/clang-x64-hardened.exe", Source::Copy, "tests/data/hardened/clang-x64-hardened.exe",
     false, "clang-x64-hardened.pdb", nullptr},
    {"signed/signed-sha256-pe64.exe", Source::Copy,
     "tests/data/authenticode/signed-sha256-pe64.exe", false, nullptr, nullptr},
    {"sample.exe", Source::Copy, "samples/sample.exe", false, nullptr, nullptr},
    {"built/guarded.dll", Source::GuardedDll, nullptr, false, nullptr, nullptr},
    {"built/certificate.dll", Source::CertificateDll, nullptr, false, nullptr, nullptr},
    // The headers whole, the export table past the end: still an unsigned DLL without CFG.
    {"damaged/truncated.dll", Source::Head1024, "tests/data/names/mingw-x86_64-exports.dll", true,
     nullptr, "truncated"},
    {"damaged/text.dll", Source::Text, nullptr, false, nullptr, "unrecognized"},
};

constexpr int kSampleCopies = 150;  // with -n 64, three processes

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct ScriptResult {
    int status = -1;
    std::string out;
    std::string err;
};

class ScanningCorpus {
  public:
    ScanningCorpus() {
        char tmpl[] = "/tmp/tarsel-scan-XXXXXX";
        if (!mkdtemp(tmpl)) ADD_FAILURE() << "mkdtemp failed";
        root_ = tmpl;
        const fs::path dir = root_ / "DIR";
        for (const CorpusFile& f : kCorpus) {
            std::vector<uint8_t> bytes;
            switch (f.source) {
                case Source::Copy:
                    bytes = ReadSourceBytes(f.fixture);
                    break;
                case Source::Head1024:
                    bytes = ReadSourceBytes(f.fixture);
                    bytes.resize(std::min<size_t>(bytes.size(), 1024));
                    break;
                case Source::Text:
                    bytes = {'n', 'o', 't', ' ', 'P', 'E', '\n'};
                    break;
                case Source::GuardedDll:
                    bytes = BuiltDll(true, false).vec();
                    break;
                case Source::CertificateDll:
                    bytes = BuiltDll(false, true).vec();
                    break;
            }
            WriteFile(dir / f.path, bytes);
            paths_.insert(std::string("DIR/") + f.path);
        }
        const std::vector<uint8_t> sample = ReadSourceBytes("samples/sample.exe");
        for (int i = 0; i < kSampleCopies; ++i) {
            std::string name = "many/copy-" + std::to_string(i) + ".exe";
            WriteFile(dir / name, sample);
            paths_.insert("DIR/" + name);
        }
        // Left out by the find of the page.
        WriteFile(dir / "readme.txt", {'x', '\n'});
        WriteFile(dir / "lib.dll.a", sample);
    }
    ~ScanningCorpus() { fs::remove_all(root_); }

    const std::set<std::string>& Paths() const { return paths_; }

    // Runs `script` with /bin/sh in the folder that holds DIR, with the built tarsel first
    // on PATH.
    ScriptResult Run(const std::string& script) const {
        std::ofstream(root_ / "example.sh") << script;
        const std::string binDir = fs::path(TARSEL_BINARY).parent_path().string();
        const std::string command = "cd " + Quoted(root_.string()) +
                                    " && PATH=" + Quoted(binDir + ":/usr/bin:/bin") +
                                    " TZ=UTC /bin/sh example.sh >stdout.txt 2>stderr.txt";
        ScriptResult r;
        int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadFile(root_ / "stdout.txt");
        r.err = ReadFile(root_ / "stderr.txt");
        return r;
    }

    std::string Output(const std::string& name) const { return ReadFile(root_ / name); }
    fs::path Root() const { return root_; }

  private:
    fs::path root_;
    std::set<std::string> paths_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::set<std::string> LineSet(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    return {lines.begin(), lines.end()};
}

// The first problems JsonProblems finds, enough to show what went wrong.
std::string FirstProblems(const std::string& jsonLines) {
    std::string problems = JsonProblems(jsonLines);
    return problems.size() > 1000 ? problems.substr(0, 1000) + "..." : problems;
}

const Peer& Jq() {
    static const Peer peer = FindPeer({"jq"}, "jq");
    return peer;
}

const Peer& Parallel() {
    static const Peer peer = FindPeer({"parallel"}, "parallel");
    return peer;
}

// A scan's JSON Lines: one line per file of the corpus, each a sound JSON document, naming
// each file once; `complete` and the notes as the corpus says.
void ExpectWholeScan(const ScanningCorpus& corpus, const std::string& file,
                     const std::string& what) {
    const std::string text = corpus.Output(file);
    ASSERT_FALSE(text.empty()) << what;
    EXPECT_EQ(text.back(), '\n') << what;
    EXPECT_EQ(Lines(text).size(), corpus.Paths().size()) << what;
    EXPECT_EQ(FirstProblems(text), "") << what;
    int status = 0;
    const std::string facts = CommandOutput(
        Jq().path + " -r '[.file.path, .complete, ([.notes[].code] | join(\",\"))] | @tsv' " +
            Quoted((corpus.Root() / file).string()),
        &status);
    ASSERT_EQ(status, 0) << what;
    std::map<std::string, std::pair<std::string, std::string>> byPath;
    for (const std::string& line : Lines(facts)) {
        std::istringstream fields(line);
        std::string path, complete, codes;
        std::getline(fields, path, '\t');
        std::getline(fields, complete, '\t');
        std::getline(fields, codes, '\t');
        EXPECT_TRUE(byPath.emplace(path, std::make_pair(complete, codes)).second)
            << what << ": " << path << " twice";
    }
    std::set<std::string> named;
    for (const auto& [path, _] : byPath) named.insert(path);
    EXPECT_EQ(named, corpus.Paths()) << what;
    for (const CorpusFile& f : kCorpus) {
        auto it = byPath.find(std::string("DIR/") + f.path);
        if (it == byPath.end()) continue;
        const auto& [complete, codes] = it->second;
        if (f.incompleteCode) {
            EXPECT_EQ(complete, "false") << what << ": " << f.path;
            EXPECT_NE(("," + codes + ",").find(std::string(",") + f.incompleteCode + ","),
                      std::string::npos)
                << what << ": " << f.path << " has the notes " << codes;
        } else {
            EXPECT_EQ(complete, "true") << what << ": " << f.path << " has the notes " << codes;
        }
    }
}

// Runs one block and checks what it gives; returns why it was not run or not fully checked
// (a tool missing), or "".
std::string RunExample(const ScanningCorpus& corpus, Example example, const std::string& block) {
    SCOPED_TRACE(block);
    if (example == Example::ParallelScan || example == Example::ParallelPipe) {
        if (Parallel().path.empty()) {
            return Parallel().missing + ": the GNU parallel blocks are not run";
        }
    }
    const ScriptResult r = corpus.Run(block);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    switch (example) {
        case Example::XargsScan:
        case Example::ParallelScan:
            EXPECT_EQ(r.out, "");
            ExpectWholeScan(corpus, "corpus.jsonl", "the scan");
            break;
        case Example::ParallelPipe: {
            EXPECT_EQ(r.out, "");
            int status = 0;
            CommandOutput("gzip -dc " + Quoted((corpus.Root() / "corpus.jsonl.gz").string()) +
                              " > " + Quoted((corpus.Root() / "unpacked.jsonl").string()),
                          &status);
            EXPECT_EQ(status, 0);
            if (status != 0) break;
            ExpectWholeScan(corpus, "unpacked.jsonl", "the scan through gzip");
            break;
        }
        case Example::UnsignedDlls: {
            std::set<std::string> expected;
            for (const CorpusFile& f : kCorpus) {
                if (f.unsignedDllWithoutCfg) expected.insert(std::string("DIR/") + f.path);
            }
            EXPECT_EQ(Lines(r.out).size(), expected.size());
            EXPECT_EQ(LineSet(r.out), expected);
            break;
        }
        case Example::PdbPaths: {
            std::set<std::string> expected;
            for (const CorpusFile& f : kCorpus) {
                if (f.pdb) expected.insert(std::string("DIR/") + f.path + "\t" + f.pdb);
            }
            EXPECT_EQ(Lines(r.out).size(), expected.size());
            EXPECT_EQ(LineSet(r.out), expected);
            break;
        }
        case Example::ImportHashes: {
            int status = 0;
            const std::string withTriage =
                CommandOutput(Jq().path + " -r 'select(has(\"triage\")) | .file.path' " +
                                  Quoted((corpus.Root() / "corpus.jsonl").string()),
                              &status);
            EXPECT_EQ(status, 0);
            if (status != 0) break;
            if (withTriage.empty()) {
                // Documents without the block: the query degrades to nothing.
                EXPECT_EQ(r.out, "");
                break;
            }
            // Each line "hash<TAB>path", the hash as pefile's get_imphash() gives it for
            // the same file; every sound file with imports is named.
            const Peer& pefile = PythonPefile();
            if (pefile.path.empty()) {
                return pefile.missing + ": the import hashes are not compared";
            }
            std::string pefileHashes;
            for (const CorpusFile& f : kCorpus) {
                if (f.incompleteCode) continue;
                pefileHashes += CommandOutput(
                    Quoted(pefile.path) +
                    " -c 'import pefile,sys; h=pefile.PE(sys.argv[1]).get_imphash(); h and "
                    "print(h + \"\\t\" + sys.argv[2])' " +
                    Quoted((corpus.Root() / "DIR" / f.path).string()) + " " +
                    Quoted(std::string("DIR/") + f.path));
            }
            std::set<std::string> printed;
            for (const std::string& line : Lines(r.out)) {
                if (line.find("DIR/damaged/") == std::string::npos &&
                    line.find("DIR/many/") == std::string::npos) {
                    printed.insert(line);
                }
            }
            EXPECT_EQ(printed, LineSet(pefileHashes));
            break;
        }
        case Example::StrictScan: {
            EXPECT_EQ(r.out, "");
            ExpectWholeScan(corpus, "corpus.jsonl", "the scan with --strict");
            // The scan failed (else incomplete.txt would not be written), and names the
            // damaged files.
            std::set<std::string> expected;
            for (const CorpusFile& f : kCorpus) {
                if (f.incompleteCode) expected.insert(std::string("DIR/") + f.path);
            }
            EXPECT_EQ(LineSet(corpus.Output("incomplete.txt")), expected);
            break;
        }
    }
    return "";
}

TEST(ScanningDoc, EveryBlockIsAKnownExampleOnce) {
    const std::vector<std::string> blocks = ShellBlocks();
    std::map<Example, int> seen;
    for (const std::string& block : blocks) {
        std::vector<Example> kinds = Classify(block);
        EXPECT_EQ(kinds.size(), 1u) << "a block this test does not know, or knows twice:\n"
                                    << block;
        for (Example e : kinds) ++seen[e];
    }
    for (const KnownExample& k : kExamples) {
        EXPECT_EQ(seen[k.example], 1)
            << "example " << static_cast<int>(k.example) << " of this test is "
            << (seen[k.example] ? "in the page more than once" : "not in the page");
    }
}

// The blocks run in the order of the page: the queries read the scan before them.
TEST(ScanningDoc, EveryBlockRunsAsWrittenAndGivesWhatThePageSays) {
    if (Jq().path.empty()) GTEST_SKIP() << Jq().missing;
    ScanningCorpus corpus;
    std::set<std::string> notRun;
    for (const std::string& block : ShellBlocks()) {
        std::vector<Example> kinds = Classify(block);
        if (kinds.size() != 1) continue;  // EveryBlockIsAKnownExampleOnce names it
        std::string why = RunExample(corpus, kinds[0], block);
        if (!why.empty()) notRun.insert(why);
    }
    if (!notRun.empty()) {
        std::string reasons;
        for (const std::string& why : notRun) reasons += (reasons.empty() ? "" : "; ") + why;
        GTEST_SKIP() << reasons;
    }
}

// The page's claim about whole lines. 64 documents of about 110 KB (-A on the sample),
// eight processes at once, a reader that takes 512 bytes at a time: from xargs -P into a
// file every line is whole; from GNU parallel through the pipe too; from xargs -P through
// the pipe some are broken (the bytes are all there, mixed).
TEST(ScanningDoc, LinesStayWholeInAFileAndThroughParallelNotThroughAPipeFromXargs) {
    ScanningCorpus corpus;
    const std::string files = "find DIR/many -name 'copy-*.exe' -print0 | head -z -n 64 | ";
    const std::string reader = " | dd bs=512 status=none > ";

    ScriptResult r = corpus.Run(files + "xargs -0 -P 8 -n 1 tarsel --json -A > file.jsonl\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string whole = corpus.Output("file.jsonl");
    EXPECT_EQ(Lines(whole).size(), 64u);
    EXPECT_GT(whole.size(), 64u * 100 * 1024) << "documents shorter than the test needs";
    EXPECT_EQ(FirstProblems(whole), "") << "xargs -P into a file";

    r = corpus.Run(files + "xargs -0 -P 8 -n 1 tarsel --json -A" + reader + "piped.jsonl\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string piped = corpus.Output("piped.jsonl");
    EXPECT_EQ(piped.size(), whole.size());
    EXPECT_NE(JsonProblems(piped), "") << "xargs -P through a pipe kept every line whole";

    if (Parallel().path.empty()) GTEST_SKIP() << Parallel().missing;
    r = corpus.Run(files + "parallel -0 -j 8 -n 1 tarsel --json -A" + reader + "parallel.jsonl\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string grouped = corpus.Output("parallel.jsonl");
    EXPECT_EQ(grouped.size(), whole.size());
    EXPECT_EQ(Lines(grouped).size(), 64u);
    EXPECT_EQ(FirstProblems(grouped), "") << "GNU parallel through a pipe";
}

}  // namespace
}  // namespace tarsel::test
