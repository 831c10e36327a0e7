// With --modern, the DLL flag names of every real image under tests/data are the flags that
// Python's pefile finds set, without its IMAGE_DLLCHARACTERISTICS_ prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/peer_tools.h"
#include "support/text_lines.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> RealImages() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(TARSEL_SOURCE_DIR) / "tests" / "data")) {
        std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".exe" || ext == ".dll" || ext == ".signed")) {
            out.push_back(e.path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The names below the "DLL flags" line, up to the next field.
std::vector<std::string> ReportedDllFlags(const std::string& report) {
    std::vector<std::string> out;
    std::istringstream in(report);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  DLL flags ", 0) == 0) {
            inside = true;
        } else if (inside && line.rfind("    ", 0) == 0) {
            out.push_back(line.substr(4));
        } else if (inside) {
            break;
        }
    }
    return out;
}

// pefile's set flags of the published list in ascending order of bit, then the set bits it
// has no such name for, as numbers (the report's order and form).
std::vector<std::string> PefileDllFlags(const std::string& path) {
    const std::string script =
        "import pefile, sys\n"
        "p = 'IMAGE_DLLCHARACTERISTICS_'\n"
        "names = {b: n[len(p):] for n, b in pefile.dll_characteristics\n"
        "         if isinstance(n, str) and n.startswith(p)}\n"
        "v = pefile.PE(sys.argv[1], fast_load=True).OPTIONAL_HEADER.DllCharacteristics\n"
        "bits = [1 << i for i in range(16) if v & (1 << i)]\n"
        "for b in bits:\n"
        "    if b in names: print(names[b])\n"
        "for b in bits:\n"
        "    if b not in names: print('0x%04X' % b)\n";
    TempFile file(std::span(reinterpret_cast<const uint8_t*>(script.data()), script.size()), ".py");
    return Lines(CommandOutput(PythonPefile().path + " " + file.path() + " " + path));
}

TEST(RealDllFlags, AgreeWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    std::vector<std::string> images = RealImages();
    ASSERT_GE(images.size(), 10u);
    size_t withFlags = 0;
    for (const auto& path : images) {
        RunResult r = RunTarsel({"--modern", path});
        ASSERT_EQ(r.status, 0) << path;
        std::vector<std::string> ours = ReportedDllFlags(r.out);
        EXPECT_EQ(ours, PefileDllFlags(path)) << path;
        withFlags += !ours.empty();
    }
    EXPECT_GE(withFlags, 5u);
}

}  // namespace
}  // namespace tarsel::test
