// The TLS, load configuration, runtime header, certificate, runtime function and base
// relocation blocks of images made by real toolchains (tests/data/imagemisc/build.sh), and
// a cross-check of the same fields against llvm-readobj where it is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "support/golden.h"
#include "support/peer_tools.h"

namespace tarsel::test {
namespace {

const std::string kData = "tests/data/imagemisc/";

template <class W>
std::string Blocks(const std::vector<uint8_t>& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        PrintTlsDirectory(image);
        PrintClrHeader(image);
        PrintLoadConfig(image);
        PrintCertificates(image);
        PrintRuntimeFunctions(image);
        PrintBaseRelocations(image);
    });
}

TEST(RealImages, ClangLoadConfigExceptionDataAndRelocations) {
    ExpectGolden(Blocks<Pe64>(ReadSourceBytes(kData + "clang-x64-loadcfg.exe")),
                 "image/loadconfig_clang_x64.txt");
}

TEST(RealImages, MingwTlsDirectories) {
    auto x64 = ReadSourceBytes(kData + "mingw-x64-tls.exe");
    ExpectGolden(CaptureBlock<Pe64>(x64, [](const auto& i) { PrintTlsDirectory(i); }),
                 "image/tls_mingw_x64.txt");
    auto x86 = ReadSourceBytes(kData + "mingw-x86-tls.exe");
    ExpectGolden(CaptureBlock<Pe32>(x86, [](const auto& i) { PrintTlsDirectory(i); }),
                 "image/tls_mingw_x86.txt");
}

TEST(RealImages, SignedEfiImagesCertificateTables) {
    // Two entries that use up Size exactly.
    auto shim = ReadSourceBytes(kData + "shimx64.efi.signed");
    ExpectGolden(CaptureBlock<Pe64>(shim, [](const auto& i) { PrintCertificates(i); }),
                 "image/cert_shimx64.txt");
    // One entry of dwLength 0x5BF in a table whose Size is rounded up to 0x5C0.
    auto fb = ReadSourceBytes(kData + "fbx64.efi.signed");
    ExpectGolden(CaptureBlock<Pe64>(fb, [](const auto& i) { PrintCertificates(i); }),
                 "image/cert_fbx64.txt");
}

// The Mono core library of Debian 12 (package libmono-corlib4.5-cil), too large to commit.
TEST(RealImages, MonoCoreLibraryRuntimeHeader) {
    const Peer corlib = FindPeer({"/usr/lib/mono/4.5/mscorlib.dll"}, "libmono-corlib4.5-cil");
    if (corlib.path.empty()) GTEST_SKIP() << corlib.missing;
    const char* path = corlib.path.c_str();
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0) << path;
    // The golden file was checked against this build (6.8.0.105+dfsg-3.3+deb12u1).
    if (st.st_size != 4811264) GTEST_SKIP() << path << " is another build";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 4811264u);
    ExpectGolden(CaptureBlock<Pe32>(file, [](const auto& i) { PrintClrHeader(i); }),
                 "image/clr_mscorlib.txt");
}

// ---- Cross-check against llvm-readobj ---------------------------------------------------

// The output of llvm-readobj with `arguments`; the tool must run cleanly.
std::string ReadobjOutput(const std::string& arguments) {
    int status = -1;
    std::string text = CommandOutput(Readobj().path + " " + arguments, &status);
    EXPECT_EQ(status, 0) << Readobj().path << " " << arguments;
    return text;
}

// "Key: value" lines, in order, with the leading blanks and the padding after the colon
// removed.
std::vector<std::pair<std::string, std::string>> KeyValues(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(' ');
        size_t colon = line.find(": ");
        if (start == std::string::npos || colon == std::string::npos || colon < start) continue;
        size_t value = line.find_first_not_of(' ', colon + 1);
        out.emplace_back(line.substr(start, colon - start),
                         value == std::string::npos ? "" : line.substr(value));
    }
    return out;
}

std::string ValueOf(const std::vector<std::pair<std::string, std::string>>& kv,
                    const std::string& key) {
    for (const auto& [k, v] : kv) {
        if (k == key) return v;
    }
    return "<missing " + key + ">";
}

// A number as llvm-readobj writes it: "0x1F", "(0x1F)" inside a longer text, or decimal.
uint64_t ReadobjNumber(const std::string& text) {
    size_t hex = text.find("0x");
    if (hex != std::string::npos) return std::strtoull(text.c_str() + hex + 2, nullptr, 16);
    return std::strtoull(text.c_str(), nullptr, 10);
}
uint64_t Hex(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 16);
}

std::string SourcePath(const std::string& name) {
    return std::string(TARSEL_SOURCE_DIR) + "/" + kData + name;
}

TEST(RealImagesCrossCheck, LoadConfigMatchesReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    auto file = ReadSourceBytes(kData + "clang-x64-loadcfg.exe");
    auto ours = KeyValues(CaptureBlock<Pe64>(file, [](const auto& i) { PrintLoadConfig(i); }));
    auto theirs = KeyValues(ReadobjOutput("--coff-load-config '" +
                                          SourcePath("clang-x64-loadcfg.exe") + "'"));
    ASSERT_EQ(ours.size(), 14u);
    for (const auto& [key, value] : ours) {
        if (key == "Version") {
            std::string expected = std::to_string(ReadobjNumber(ValueOf(theirs, "MajorVersion"))) +
                                   "." +
                                   std::to_string(ReadobjNumber(ValueOf(theirs, "MinorVersion")));
            EXPECT_EQ(value, expected);
        } else if (key == "CSDVersion") {
            EXPECT_EQ(std::strtoull(value.c_str(), nullptr, 10),
                      ReadobjNumber(ValueOf(theirs, key)));
        } else {
            EXPECT_EQ(Hex(value), ReadobjNumber(ValueOf(theirs, key))) << key;
        }
    }
}

TEST(RealImagesCrossCheck, TlsDirectoriesMatchReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const char* name : {"mingw-x64-tls.exe", "mingw-x86-tls.exe"}) {
        auto file = ReadSourceBytes(kData + name);
        bool pe32plus = std::string(name).find("x64") != std::string::npos;
        auto print = [](const auto& i) { PrintTlsDirectory(i); };
        auto ours =
            KeyValues(pe32plus ? CaptureBlock<Pe64>(file, print) : CaptureBlock<Pe32>(file, print));
        std::string theirsText = ReadobjOutput("--coff-tls-directory '" +
                                               SourcePath(name) + "'");
        auto theirs = KeyValues(theirsText);
        ASSERT_EQ(ours.size(), 6u) << name;
        for (const auto& [key, value] : ours) {
            // llvm-readobj lists Characteristics as a flag set: "Characteristics [ (0x0)".
            std::string other = key != "Characteristics"
                                    ? ValueOf(theirs, key)
                                    : theirsText.substr(theirsText.find("Characteristics ["));
            EXPECT_EQ(Hex(value), ReadobjNumber(other)) << name << " " << key;
        }
    }
}

TEST(RealImagesCrossCheck, RuntimeFunctionsMatchReadobjUnwind) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const char* name : {"clang-x64-loadcfg.exe", "mingw-x64-tls.exe"}) {
        auto file = ReadSourceBytes(kData + name);
        std::istringstream ours(
            CaptureBlock<Pe64>(file, [](const auto& i) { PrintRuntimeFunctions(i); }));
        auto theirs = KeyValues(ReadobjOutput("--file-headers --unwind '" +
                                              SourcePath(name) + "'"));
        uint64_t imageBase = ReadobjNumber(ValueOf(theirs, "ImageBase"));
        std::vector<uint64_t> starts, ends, unwinds;
        for (const auto& [k, v] : theirs) {
            if (k == "StartAddress") starts.push_back(ReadobjNumber(v) - imageBase);
            if (k == "EndAddress") ends.push_back(ReadobjNumber(v) - imageBase);
            if (k == "UnwindInfoAddress") unwinds.push_back(ReadobjNumber(v) - imageBase);
        }
        std::string line;
        size_t n = 0;
        while (std::getline(ours, line)) {
            unsigned b, e, u;
            if (std::sscanf(line.c_str(), "  %8X  %8X  %8X", &b, &e, &u) != 3) continue;
            ASSERT_LT(n, starts.size()) << name;
            EXPECT_EQ(b, starts[n]) << name << " entry " << n;
            EXPECT_EQ(e, ends[n]) << name << " entry " << n;
            EXPECT_EQ(u, unwinds[n]) << name << " entry " << n;
            ++n;
        }
        EXPECT_EQ(n, starts.size()) << name;
        EXPECT_GT(n, 2u) << name;
    }
}

TEST(RealImagesCrossCheck, BaseRelocationsMatchReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const char* name : {"clang-x64-loadcfg.exe", "mingw-x64-tls.exe", "mingw-x86-tls.exe"}) {
        auto file = ReadSourceBytes(kData + name);
        bool pe32plus = std::string(name).find("x64") != std::string::npos;
        auto print = [](const auto& i) { PrintBaseRelocations(i); };
        std::istringstream ours(pe32plus ? CaptureBlock<Pe64>(file, print)
                                         : CaptureBlock<Pe32>(file, print));
        auto theirs = KeyValues(
            ReadobjOutput("--coff-basereloc '" + SourcePath(name) + "'"));
        std::vector<std::pair<std::string, uint64_t>> entries;  // (type, address)
        for (size_t i = 0; i + 1 < theirs.size(); ++i) {
            if (theirs[i].first == "Type" && theirs[i + 1].first == "Address") {
                entries.emplace_back(theirs[i].second, ReadobjNumber(theirs[i + 1].second));
            }
        }
        std::string line;
        size_t n = 0;
        while (std::getline(ours, line)) {
            unsigned address;
            char type[32];
            if (line.rfind("  ", 0) != 0 ||
                std::sscanf(line.c_str(), "  %8X %31s", &address, type) != 2) {
                continue;
            }
            ASSERT_LT(n, entries.size()) << name;
            EXPECT_EQ(address, entries[n].second) << name << " entry " << n;
            // DIR64, the type of PE32+ images, is "unknown" in this listing.
            std::string expected = entries[n].first == "DIR64" ? "unknown" : entries[n].first;
            EXPECT_EQ(type, expected) << name << " entry " << n;
            ++n;
        }
        EXPECT_EQ(n, entries.size()) << name;
        EXPECT_GT(n, 2u) << name;
    }
}

}  // namespace
}  // namespace tarsel::test
