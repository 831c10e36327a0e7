// Whole classic reports of the real fixtures that no other golden covers whole, so that
// every real fixture's report without --modern is pinned byte for byte (each golden was
// first written by the tool as it stood before --modern read anything, so these also show
// that the option's tables and readers leave the classic report alone); and, with
// --modern, the header blocks and base relocations of the clang/lld-link images.
#include <gtest/gtest.h>

#include <string>

#include "support/golden.h"

namespace tarsel::test {
namespace {

// Every listing but the hex dumps (-SBPLR), which would only repeat the file's bytes.
OptionsRecord Listings(bool modern) {
    OptionsRecord o;
    o.listSymbolTable = o.listBaseRelocations = o.listPdata = o.listLineNumbers =
        o.listResourceDetails = 1;
    o.modern = modern;
    return o;
}

std::string Report(const std::string& path, const OptionsRecord& options) {
    ScopedOptions s(options);
    std::vector<uint8_t> bytes = ReadSourceBytes(path);
    EXPECT_FALSE(bytes.empty()) << path;
    return DumpToString(bytes);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(RealReports, ClassicReportsOfEveryOtherFixture) {
    const char* const files[] = {
        "tests/data/debug/tiny.exe",
        "tests/data/imagemisc/clang-x64-loadcfg.exe",
        "tests/data/imagemisc/mingw-x64-tls.exe",
        "tests/data/imagemisc/mingw-x86-tls.exe",
        "tests/data/imagemisc/fbx64.efi.signed",
        "tests/data/imagemisc/shimx64.efi.signed",
        "tests/data/names/mingw-i686-exports.dll",
        "tests/data/names/mingw-x86_64-exports.dll",
        "tests/data/names/msvc-i686-names.dll",
        "tests/data/names/msvc-x86_64-names.dll",
        "tests/data/coff/libversion.a",
        "tests/data/relocs/clang-x64-relocs.obj",
        "tests/data/relocs/clang-arm64-relocs.obj",
        "tests/data/relocs/clang-armv7-relocs.obj",
        "tests/data/relocs/lld-x64-relocs.dll",
        "tests/data/relocs/lld-arm64-relocs.dll",
        "tests/data/relocs/lld-armv7-relocs.dll",
        "tests/data/arm/clang-arm64-unwind.exe",
        "tests/data/arm/clang-armv7-unwind.exe",
        "tests/data/authenticode/signed-nested-pe32.exe",
        "tests/data/authenticode/signed-sha1-pe32.exe",
        "tests/data/authenticode/signed-sha256-pe64.exe",
        "tests/data/authenticode/signed-two-nested-pe64.exe",
        "tests/data/hardened/clang-arm64-hardened.exe",
        "tests/data/hardened/clang-armv7-hardened.exe",
        "tests/data/hardened/clang-x64-hardened.exe",
        "tests/data/hardened/clang-x86-hardened.exe",
        "tests/data/hardened/mingw-x64-buildid.exe",
        "tests/data/hardened/mingw-x86-buildid.exe",
        "tests/data/mingw/mingw-x64-symbols.exe",
        "tests/data/resources/mingw-x64-modern.exe",
        "tests/data/resources/mingw-x86-modern.exe",
        "tests/data/resources/mingw-x64-resources.exe",
        "tests/data/coff/libarm64.lib",
        "tests/data/coff/llvmlib-arm64.lib",
        "tests/data/coff/clang-arm64.obj",
        "tests/data/coff/clang-armv7.obj",
        "tests/data/coff/mingw-x64-bigobj.o",
        "tests/data/coff/libgeometry.a",
        "tests/data/coff/libarmv7.lib",
        "tests/data/coff/sampledll.lib",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        ExpectGolden(Report(file, Listings(false)), "driver/classic/" + BaseName(file) + ".txt");
    }
}

// The report up to the end of its section table, and its base relocation listing.
std::string HeadersAndBaseRelocations(const std::string& report) {
    size_t sections = report.find("Section Table\n");
    size_t headersEnd = report.find("\n\n\n", sections);
    if (headersEnd == std::string::npos) headersEnd = report.find("\n\n", sections);
    std::string text = report.substr(0, headersEnd + 2);
    size_t relocs = report.find("base relocations:\n");
    if (relocs != std::string::npos) {
        text += report.substr(relocs, report.find("\n\n", report.find("Virtual Address", relocs)) -
                                          relocs + 2);
    }
    return text;
}

TEST(RealReports, ModernHeadersAndBaseRelocations) {
    for (const char* file : {"tests/data/relocs/lld-x64-relocs.dll",
                             "tests/data/relocs/lld-arm64-relocs.dll",
                             "tests/data/relocs/lld-armv7-relocs.dll"}) {
        SCOPED_TRACE(file);
        ExpectGolden(HeadersAndBaseRelocations(Report(file, Listings(true))),
                     "driver/modern/" + BaseName(file) + ".txt");
    }
}

}  // namespace
}  // namespace tarsel::test
