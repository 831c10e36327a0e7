// The --json documents of the tool: JSON goldens of real fixtures, every fixture's and real
// file's document against the published schema, and the facts of the documents against the
// text report and against peers (pefile, llvm-readobj).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/json_check.h"
#include "support/json_golden.h"
#include "support/json_syntax.h"
#include "support/peer_tools.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSchema = "doc/tarsel-report.schema.json";

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A temporary file name, removed by the destructor.
struct TempPath {
    TempPath() {
        char name[] = "/tmp/tarsel-json-out-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
    }
    ~TempPath() { std::remove(path.c_str()); }
    std::string path;
};

// The documents of real fixtures, one per block family that a builder fixture does not
// cover (objects, debug files and ROM images have theirs beside their text goldens).
TEST(JsonOutput, GoldenDocuments) {
    struct Case {
        std::vector<std::string> args;
        const char* golden;
    } cases[] = {
        // Headers, sections, imports, exports, the resource tree, TLS, base relocations,
        // the security summary.
        {{"-B", "--modern", "samples/sample.exe"}, "image_sample.json"},
        // Resources decoded in full: versions, manifests, menus, dialogs, string tables,
        // accelerators, message tables, icon groups.
        {{"-R", "--modern", "tests/data/resources/mingw-x64-modern.exe"}, "image_resources.json"},
        // A certificate table with a nested signature.
        {{"--modern", "tests/data/authenticode/signed-nested-pe32.exe"}, "image_certificate.json"},
        // The load configuration of a PE32+ image, the debug directory with a PDB
        // identity, runtime functions with their unwind information.
        {{"-P", "--modern", "tests/data/hardened/clang-x64-hardened.exe"},
         "image_load_config.json"},
        // An import library: linker members, longnames, short import members.
        {{"-S", "--modern", "tests/data/coff/sampledll.lib"}, "archive_import_library.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunTarsel(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        ExpectJsonGolden(r.out, c.golden);
    }
}

// Every fixture and every real file that the tests know.
std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    auto add = [&](const fs::path& root) {
        std::error_code ec;
        if (!fs::exists(root, ec)) return;
        for (auto it = fs::recursive_directory_iterator(
                 root, fs::directory_options::follow_directory_symlink, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            static const std::vector<std::string> sources = {".txt", ".c", ".cpp", ".cc", ".sh",
                                                             ".md", ".def", ".rc", ".py", ".S",
                                                             ".s", ".mc", ".h"};
            if (!it->is_regular_file(ec) || it->file_size(ec) == 0) continue;
            if (std::find(sources.begin(), sources.end(), ext) != sources.end()) continue;
            files.push_back(it->path().string());
        }
    };
    add(fs::path(TARSEL_SOURCE_DIR) / "tests" / "data");
    add(fs::path(TARSEL_SOURCE_DIR) / "samples");
    const char* real = std::getenv("TARSEL_REAL_DIR");
    add(real && *real ? fs::path(real) : fs::path(TARSEL_SOURCE_DIR) / "build-real");
    std::sort(files.begin(), files.end());
    return files;
}

constexpr int kCorpusChunks = 8;

// One run of the tool over every kCorpusChunks-th file: one strict, schema-valid document
// per file, nothing on standard error. (Parameterised so that ctest runs the chunks side by
// side.)
class JsonCorpus : public testing::TestWithParam<int> {};

TEST_P(JsonCorpus, EveryDocumentParsesAndValidates) {
    static const std::vector<std::string> all = CorpusFiles();
    std::vector<std::string> files;
    for (size_t i = static_cast<size_t>(GetParam()); i < all.size(); i += kCorpusChunks) {
        files.push_back(all[i]);
    }
    ASSERT_FALSE(files.empty());
    TempPath out;
    std::vector<std::string> args = {"--json", "-A", "--modern"};
    args.insert(args.end(), files.begin(), files.end());
    RunResult r = RunTarsel(args, out.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string text = ReadWhole(out.path);
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), files.size());
    EXPECT_EQ(JsonLinesError(text), "");
    text.clear();
    EXPECT_EQ(JsonFileProblems(out.path, kSchema), "") << files.size() << " files";
}

INSTANTIATE_TEST_SUITE_P(Chunks, JsonCorpus, testing::Range(0, kCorpusChunks));

// The facts the text report and the document give of the same file agree: machine, time
// stamp, entry point, image base, section names and sizes, import and export names
// (tests/support/json_facts.py reads both).
TEST(JsonOutput, FactsAgreeWithTheTextReport) {
    const char* files[] = {"samples/sample.exe", "tests/data/hardened/clang-x86-hardened.exe",
                           "tests/data/names/msvc-x86_64-names.dll",
                           "tests/data/mingw/mingw-x64-symbols.exe"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        TempPath text;
        TempPath json;
        ASSERT_EQ(RunTarsel({"--modern", file}, text.path).status, 0);
        ASSERT_EQ(RunTarsel({"--json", "--modern", file}, json.path).status, 0);
        int status = 0;
        std::string out = CommandOutput(std::string("/usr/bin/python3 '") + TARSEL_SOURCE_DIR +
                                            "/tests/support/json_facts.py' text '" + json.path +
                                            "' '" + text.path + "' 2>&1",
                                        &status);
        EXPECT_EQ(status, 0) << out;
        // The script names the facts it compared; a report without them compared nothing.
        EXPECT_NE(out.find("compared"), std::string::npos) << out;
        EXPECT_EQ(out.find("differs"), std::string::npos) << out;
    }
}

// The same facts, and the load configuration, against pefile and llvm-readobj-15 on every
// real image; skipped with a reason when no real file or no peer is there.
TEST(JsonOutput, FactsAgreeWithPeersOnRealImages) {
    std::vector<std::string> images;
    for (const auto& f : CorpusFiles()) {
        if (f.rfind(std::string(TARSEL_SOURCE_DIR) + "/tests/", 0) == 0 ||
            f.rfind(std::string(TARSEL_SOURCE_DIR) + "/samples/", 0) == 0) {
            continue;
        }
        std::string ext = fs::path(f).extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".exe" || ext == ".dll" || ext == ".efi" || ext == ".sys" || ext == ".signed" ||
            ext == ".drv" || ext == ".ocx" || ext == ".cpl" || ext == ".acm") {
            images.push_back(f);
        }
    }
    if (images.empty()) GTEST_SKIP() << "no real file fetched (scripts/fetch-real-files.sh)";
    TempPath json;
    std::vector<std::string> args = {"--json", "--modern"};
    args.insert(args.end(), images.begin(), images.end());
    ASSERT_EQ(RunTarsel(args, json.path).status, 0);
    TempPath list;
    {
        std::ofstream out(list.path);
        for (const auto& f : images) out << f << "\n";
    }
    const Peer& pefile = PythonPefile();
    if (pefile.path.empty()) GTEST_SKIP() << pefile.missing;
    // Without llvm-readobj the comparison is with pefile alone.
    const Peer& readobj = Readobj();
    int status = 0;
    std::string out = CommandOutput("'" + pefile.path + "' '" + TARSEL_SOURCE_DIR +
                                        "/tests/support/json_facts.py' peers '" + json.path +
                                        "' '" + list.path + "' '" + readobj.path + "' 2>&1",
                                    &status);
    if (status == 77) GTEST_SKIP() << out;
    EXPECT_EQ(status, 0) << out.substr(0, 20000);
    EXPECT_NE(out.find("compared"), std::string::npos) << out.substr(0, 20000);
    if (readobj.path.empty()) std::printf("%s\n", readobj.missing.c_str());
    std::printf("%s", out.substr(out.rfind("compared")).c_str());
}

}  // namespace
}  // namespace tarsel::test
