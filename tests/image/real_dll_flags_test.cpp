// With --modern, the DLL flag names of every real image under tests/data (and of Wine's images
// that set a reserved bit) are the flags that Python's pefile finds set, without its
// IMAGE_DLLCHARACTERISTICS_ prefix, in bit order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/peer_tools.h"
#include "support/real_files.h"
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

// pefile's set bits of each file in ascending order, each under its published name without
// the prefix or, when the list has none, as a number (the report's order and form): one
// line "== PATH" for each file, then its flags.
std::map<std::string, std::vector<std::string>> PefileDllFlags(
    const std::vector<std::string>& paths) {
    const std::string script =
        "import pefile, sys\n"
        "p = 'IMAGE_DLLCHARACTERISTICS_'\n"
        "names = {b: n[len(p):] for n, b in pefile.dll_characteristics\n"
        "         if isinstance(n, str) and n.startswith(p)}\n"
        "for path in sys.argv[1:]:\n"
        "    print('== ' + path)\n"
        "    v = pefile.PE(path, fast_load=True).OPTIONAL_HEADER.DllCharacteristics\n"
        "    for b in [1 << i for i in range(16) if v & (1 << i)]:\n"
        "        print(names.get(b, '0x%04X' % b))\n";
    TempFile file(std::span(reinterpret_cast<const uint8_t*>(script.data()), script.size()), ".py");
    std::string command = PythonPefile().path + " " + file.path();
    for (const auto& path : paths) command += " '" + path + "'";
    std::map<std::string, std::vector<std::string>> out;
    std::vector<std::string>* current = nullptr;
    for (const std::string& line : Lines(CommandOutput(command))) {
        if (StartsWith(line, "== ")) {
            current = &out[line.substr(3)];
        } else if (current) {
            current->push_back(line);
        }
    }
    return out;
}

// Each image's report against pefile; returns how many show at least one flag.
size_t ExpectFlagsAgree(const std::vector<std::string>& images) {
    std::map<std::string, std::vector<std::string>> theirs = PefileDllFlags(images);
    EXPECT_EQ(theirs.size(), images.size());
    size_t withFlags = 0;
    for (const auto& path : images) {
        RunResult r = RunTarsel({"--modern", path});
        EXPECT_EQ(r.status, 0) << path;
        std::vector<std::string> ours = ReportedDllFlags(r.out);
        EXPECT_EQ(ours, theirs[path]) << path;
        withFlags += !ours.empty();
    }
    return withFlags;
}

TEST(RealDllFlags, AgreeWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    std::vector<std::string> images = RealImages();
    ASSERT_GE(images.size(), 10u);
    EXPECT_GE(ExpectFlagsAgree(images), 5u);
}

// Wine's images set the reserved bit 0x0010: it comes first, before the named flags above it
// (d3dx9_36.dll has 0x0170, sfc.dll 0x0110).
TEST(RealDllFlags, ReservedBitInBitOrderAgreesWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    std::vector<std::string> images;
    for (const char* name : {"d3dx9_36.dll", "sfc.dll"}) {
        std::string path = RealPackageFile(
            "libwine", std::string("usr/lib/x86_64-linux-gnu/wine/x86_64-windows/") + name);
        if (path.empty()) GTEST_SKIP() << RealPackageMissing("libwine");
        images.push_back(path);
    }
    ExpectFlagsAgree(images);
    RunResult r = RunTarsel({"--modern", images[0]});
    EXPECT_EQ(ReportedDllFlags(r.out),
              (std::vector<std::string>{"0x0010", "HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"}));
}

}  // namespace
}  // namespace tarsel::test
