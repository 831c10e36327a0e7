// The summary's ASLR line on every real image under build-real/ (Debian and npm packages),
// set against what Python's pefile reads from the same headers: DYNAMIC_BASE, the base
// relocation directory entry and the file header's RELOCS_STRIPPED.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/peer_tools.h"
#include "support/text_lines.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

// An unset or empty TARSEL_REAL_DIR falls back to build-real in the source tree; that path is
// joined at compile time, so TARSEL_SOURCE_DIR has to be a string literal.
std::string RealDirectory() {
    const char* configured = std::getenv("TARSEL_REAL_DIR");
    return configured && *configured ? configured : TARSEL_SOURCE_DIR "/build-real";
}

// The files under build-real/ that begin like an image ("MZ", and "PE\0\0" at e_lfanew).
std::vector<std::string> RealImages() {
    std::vector<std::string> out;
    std::error_code error;
    fs::path root = RealDirectory();
    // A missing directory gives an empty list, which the test turns into a skip instead of a
    // failure.
    if (!fs::exists(root, error)) return out;
    for (const auto& e : fs::recursive_directory_iterator(
             root, fs::directory_options::follow_directory_symlink, error)) {
        if (!e.is_regular_file(error) || e.file_size(error) < 512) continue;
        std::ifstream in(e.path(), std::ios::binary);
        char head[64] = {};
        in.read(head, sizeof head);
        // A file that could not be read leaves head zeroed and drops out here.
        if (head[0] != 'M' || head[1] != 'Z') continue;
        // e_lfanew is little-endian. Going through uint8_t stops a signed char from extending its
        // sign: bytes F8 00 00 00 give 248, not -8. The top byte is widened to uint32_t before the
        // shift so that it cannot overflow an int.
        uint32_t lfanew = static_cast<uint8_t>(head[60]) | static_cast<uint8_t>(head[61]) << 8 |
                          static_cast<uint8_t>(head[62]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(head[63])) << 24;
        char pe[4] = {};
        in.seekg(lfanew);
        in.read(pe, 4);
        // The stream state matters as well as the bytes: an e_lfanew beyond the end of the file
        // makes the read fail.
        if (in && pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) {
            out.push_back(e.path().string());
        }
    }
    // Directory iteration has no defined order, so sorting keeps runs comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// What the line must say by pefile's reading, for each of `paths` (one run of the script).
std::map<std::string, std::string> PefileAslr(const std::vector<std::string>& paths) {
    // The three verdicts must match the report's wording exactly, since the test compares them as
    // text. DYNAMIC_BASE is tested first: DllCharacteristics 0x0100 gives "no" whatever the
    // relocations are, while 0x0140 goes on to the stripped flag and directory entry 5.
    const std::string script =
        "import pefile, sys\n"
        "for path in sys.stdin.read().split('\\n'):\n"
        "    if not path: continue\n"
        "    try:\n"
        "        pe = pefile.PE(path, fast_load=True)\n"
        "    except Exception:\n"
        "        print(path + '\\tunreadable'); continue\n"
        "    dynamic = pe.OPTIONAL_HEADER.DllCharacteristics & 0x40\n"
        "    d = pe.OPTIONAL_HEADER.DATA_DIRECTORY\n"
        "    has = len(d) > 5 and d[5].VirtualAddress != 0 and d[5].Size != 0\n"
        "    stripped = pe.FILE_HEADER.Characteristics & 1\n"
        "    print(path + '\\t' + ('no' if not dynamic else\n"
        "        'yes, but relocations stripped' if stripped or not has else 'yes'))\n";
    // Both temporary files must stay alive until the command has run. The paths go in through
    // standard input, so they need no shell quoting.
    TempFile code(std::span(reinterpret_cast<const uint8_t*>(script.data()), script.size()), ".py");
    std::string list;
    for (const std::string& p : paths) list += p + "\n";
    TempFile input(std::span(reinterpret_cast<const uint8_t*>(list.data()), list.size()), ".txt");
    std::map<std::string, std::string> out;
    for (const std::string& line :
         Lines(CommandOutput(PythonPefile().path + " " + code.path() + " < " + input.path()))) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

// The label carries its padding and is searched for with a newline before it, so it matches only
// at the start of a line and must follow the report's column layout. An absent line gives an empty
// string.
std::string OurAslr(const std::string& report) {
    const std::string label = "  ASLR (DYNAMIC_BASE):          ";
    size_t at = report.find("\n" + label);
    if (at == std::string::npos) return "";
    at += 1 + label.size();
    return report.substr(at, report.find('\n', at) - at);
}

TEST(RealSecuritySummary, AslrAgreesWithPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    std::vector<std::string> images = RealImages();
    if (images.empty()) GTEST_SKIP() << "no real files under " << RealDirectory();
    std::map<std::string, std::string> theirs = PefileAslr(images);
    size_t compared = 0, stripped = 0;
    for (const std::string& path : images) {
        auto peer = theirs.find(path);
        // Images that pefile cannot read have no verdict to compare and are left out of the count.
        if (peer == theirs.end() || peer->second == "unreadable") continue;
        RunResult r = RunTarsel({"--modern", path});
        std::string ours = OurAslr(r.out);
        if (ours.empty()) continue;  // not reported as an image (a ROM or a damaged one)
        EXPECT_EQ(ours, peer->second) << path;
        ++compared;
        stripped += ours == "yes, but relocations stripped";
    }
    std::printf("compared %zu images, %zu with DYNAMIC_BASE and relocations stripped\n",
                compared, stripped);
    // These minimums stop the test from passing when nearly every image was skipped in the loop,
    // or when the stripped case never came up.
    EXPECT_GE(compared, 100u);
    EXPECT_GE(stripped, 1u);
}

}  // namespace
}  // namespace tarsel::test
