// Golden comparison with a unified diff, and running the tool as a child process.
#include "report/output_buffer.h"
#include "support/golden.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/output.h"
#include "driver/file_report.h"
#include "report/text_report.h"
#include "support/fixture_export.h"

// Produces text to check and checks it: reports are captured in memory through a global output
// sink, or by running the binary with its streams sent to temporary files. The resulting string is
// then compared with a stored file, and a mismatch becomes a test failure carrying the diff.
// Temporary files live under /tmp and are unlinked by the function or object that made them.
extern char** environ;

namespace tarsel::test {

std::string DumpToString(std::span<const uint8_t> bytes) {
    ExportFixture(bytes);
    StringSink sink;
    SetOutputSink(&sink);
    TextReport report;
    DumpFileContents(report, ByteView(bytes.data(), bytes.size()));
    report.Flush();
    // The sink is a local, so the global pointer must be cleared before it goes out of scope; the
    // flush comes earlier so that it still reaches the sink.
    SetOutputSink(nullptr);
    return sink.text;
}

// A file that cannot be opened yields an empty string, with no error raised.
std::string ReadSourceFile(const std::string& relativePath) {
    std::ifstream in(std::string(TARSEL_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<uint8_t> ReadSourceBytes(const std::string& relativePath) {
    std::string s = ReadSourceFile(relativePath);
    return {s.begin(), s.end()};
}

namespace {
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

void ExpectGolden(const std::string& actual, const std::string& name) {
    std::string path = std::string(TARSEL_SOURCE_DIR) + "/tests/golden/" + name;
    const char* update = std::getenv("TARSEL_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, actual);
        return;
    }
    // ReadFile returns "" for a missing file as well as an empty one, so without this probe an
    // empty `actual` would pass when the golden does not exist.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) {
        ADD_FAILURE() << "golden file missing: tests/golden/" << name;
        return;
    }
    std::string expected = ReadFile(path);
    if (expected == actual) return;
    // diff needs a file to read. mkstemp fills in the X's and creates it; the descriptor is closed
    // at once because WriteFile reopens it by name.
    char tmpl[] = "/tmp/tarsel-actual-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    WriteFile(tmpl, actual);
    std::string cmd = "diff -u '" + path + "' '" + tmpl + "' 2>&1";
    std::string diff;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        // Appending stops once the diff reaches 20000 bytes, so a huge mismatch cannot flood the
        // test log; the last block may take it slightly past that.
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0 && diff.size() < 20000) diff.append(buf, n);
        pclose(p);
    }
    unlink(tmpl);
    ADD_FAILURE() << "output differs from tests/golden/" << name << ":\n" << diff;
}

// `status` receives what pclose returns, a wait status, so exit code 1 arrives as 256 on Linux; it
// is -1 when popen fails. Only standard output is read unless the command redirects the rest.
std::string CommandOutput(const std::string& command, int* status) {
    std::string out;
    int rc = -1;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        rc = pclose(p);
    }
    if (status) *status = rc;
    return out;
}

// The child writes to files, not pipes, so it cannot block on a full pipe while the parent sits in
// waitpid. With a `stdoutPath`, standard output goes there and `out` stays empty.
RunResult RunTarsel(const std::vector<std::string>& args, const std::string& stdoutPath) {
    RunResult r;
    char outName[] = "/tmp/tarsel-out-XXXXXX";
    char errName[] = "/tmp/tarsel-err-XXXXXX";
    int outFd = mkstemp(outName);
    int errFd = mkstemp(errName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath.empty()) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    } else {
        // There is no O_CREAT, so the path must already exist.
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    std::vector<std::string> argvStore;
    argvStore.push_back(TARSEL_BINARY);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of argvStore, which must therefore be complete before
    // this loop and outlive the spawn.
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This replaces the parent's environment entirely, so variables set for the test run do not
    // reach the child.
    std::vector<std::string> envStore = {"TZ=UTC", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, TARSEL_BINARY, &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // Death by signal is reported the way shells do it: signal 11 gives 139. If the spawn
        // fails, status keeps its initial -1.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    r.out = ReadFile(outName);
    r.err = ReadFile(errName);
    unlink(outName);
    unlink(errName);
    return r;
}

TempFile::TempFile(std::span<const uint8_t> bytes, const std::string& suffix) {
    std::string tmpl = "/tmp/tarsel-input-XXXXXX" + suffix;
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    // mkstemps needs the suffix length to find the X's in front of it: 4 for ".dll".
    int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd >= 0) {
        size_t done = 0;
        // write may accept fewer bytes than asked, so the loop resumes at `done`.
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
    }
    path_ = name.data();
}

TempFile::~TempFile() { unlink(path_.c_str()); }

}  // namespace tarsel::test
