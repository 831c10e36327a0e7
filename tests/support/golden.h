// Running a dump in memory, comparing it with a golden file, and running the tool itself.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/options.h"
#include "support/bytes.h"

namespace tarsel::test {

// The report that DumpFileContents prints for the bytes (without the "Dump of file" line).
std::string DumpToString(std::span<const uint8_t> bytes);
inline std::string DumpToString(const Bytes& b) { return DumpToString(b.span()); }

// Compares `actual` with tests/golden/<name> byte for byte; on a difference, fails with a
// unified diff. With TARSEL_UPDATE_GOLDEN=1 in the environment the file is (re)written
// instead: review such a change like code.
void ExpectGolden(const std::string& actual, const std::string& name);

// Reads a file of the source tree (relative to its root).
std::string ReadSourceFile(const std::string& relativePath);
std::vector<uint8_t> ReadSourceBytes(const std::string& relativePath);

// Sets the switches for one test and restores them afterwards.
class ScopedOptions {
public:
    explicit ScopedOptions(const OptionsRecord& o) : saved_(Options) { Options = o; }
    ScopedOptions() : saved_(Options) {}
    ~ScopedOptions() { Options = saved_; }

private:
    OptionsRecord saved_;
};

// Standard output of a shell command (a peer tool run for a cross-check); `status`
// receives its exit status when given.
std::string CommandOutput(const std::string& command, int* status = nullptr);

// Runs the built tarsel binary with `args` (TZ=UTC), collecting its output.
struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};
RunResult RunTarsel(const std::vector<std::string>& args);

// A temporary file holding `bytes`, removed by the destructor.
class TempFile {
public:
    explicit TempFile(std::span<const uint8_t> bytes, const std::string& suffix = "");
    ~TempFile();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tarsel::test
