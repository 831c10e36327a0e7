// The TLS, load configuration, runtime header, certificate, runtime function and base
// relocation blocks of images made by real toolchains (tests/data/imagemisc/build.sh), and
// a cross-check of the same fields against llvm-readobj where it is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/peer_tools.h"
#include "support/real_files.h"

namespace tarsel::test {
namespace {

const std::string kData = "tests/data/imagemisc/";

template <class W>
std::string Blocks(const std::vector<uint8_t>& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintTlsDirectory(report, image);
        PrintClrHeader(report, image);
        PrintLoadConfig(report, image);
        PrintCertificates(report, image);
        PrintRuntimeFunctions(report, image);
        PrintBaseRelocations(report, image);
    });
}

TEST(RealImages, ClangLoadConfigExceptionDataAndRelocations) {
    ExpectGolden(Blocks<Pe64>(ReadSourceBytes(kData + "clang-x64-loadcfg.exe")),
                 "image/loadconfig_clang_x64.txt");
}

TEST(RealImages, MingwTlsDirectories) {
    auto x64 = ReadSourceBytes(kData + "mingw-x64-tls.exe");
    ExpectGolden(CaptureBlock<Pe64>(x64,
                                    [](const auto& i) {
                                        TextReport report;
                                        PrintTlsDirectory(report, i);
                                    }),
                 "image/tls_mingw_x64.txt");
    auto x86 = ReadSourceBytes(kData + "mingw-x86-tls.exe");
    ExpectGolden(CaptureBlock<Pe32>(x86,
                                    [](const auto& i) {
                                        TextReport report;
                                        PrintTlsDirectory(report, i);
                                    }),
                 "image/tls_mingw_x86.txt");
}

TEST(RealImages, SignedEfiImagesCertificateTables) {
    // Two entries that use up Size exactly.
    auto shim = ReadSourceBytes(kData + "shimx64.efi.signed");
    ExpectGolden(CaptureBlock<Pe64>(shim,
                                    [](const auto& i) {
                                        TextReport report;
                                        PrintCertificates(report, i);
                                    }),
                 "image/cert_shimx64.txt");
    // One entry of dwLength 0x5BF in a table whose Size is rounded up to 0x5C0.
    auto fb = ReadSourceBytes(kData + "fbx64.efi.signed");
    ExpectGolden(CaptureBlock<Pe64>(fb,
                                    [](const auto& i) {
                                        TextReport report;
                                        PrintCertificates(report, i);
                                    }),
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
    ExpectGolden(CaptureBlock<Pe32>(file,
                                    [](const auto& i) {
                                        TextReport report;
                                        PrintClrHeader(report, i);
                                    }),
                 "image/clr_mscorlib.txt");
}

// ---- Cross-check against llvm-readobj ------------------------------------------------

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

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SourcePath(const std::string& name) {
    return std::string(TARSEL_SOURCE_DIR) + "/" + kData + name;
}

TEST(RealImagesCrossCheck, LoadConfigMatchesReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    auto file = ReadSourceBytes(kData + "clang-x64-loadcfg.exe");
    auto ours = KeyValues(CaptureBlock<Pe64>(file, [](const auto& i) {
        TextReport report;
        PrintLoadConfig(report, i);
    }));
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
        auto print = [](const auto& i) {
            TextReport report;
            PrintTlsDirectory(report, i);
        };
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
        std::istringstream ours(CaptureBlock<Pe64>(file, [](const auto& i) {
            TextReport report;
            PrintRuntimeFunctions(report, i);
        }));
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

// Every entry of the -B listing against llvm-readobj --coff-basereloc of the file at
// `path`, in order; true when they agree and the listing has no truncation note.
void ExpectBaseRelocationsMatchReadobj(const std::vector<uint8_t>& file, const std::string& path,
                                       bool pe32plus) {
    auto print = [](const auto& i) {
        TextReport report;
        PrintBaseRelocations(report, i);
    };
    std::string listing = pe32plus ? CaptureBlock<Pe64>(file, print) : CaptureBlock<Pe32>(file, print);
    EXPECT_EQ(listing.find("[truncated"), std::string::npos) << path;
    std::istringstream ours(listing);
    auto theirs = KeyValues(ReadobjOutput("--coff-basereloc '" + path + "'"));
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
        if (line.rfind("  ", 0) != 0 || std::sscanf(line.c_str(), "  %8X %31s", &address, type) != 2) {
            continue;
        }
        ASSERT_LT(n, entries.size()) << path;
        EXPECT_EQ(address, entries[n].second) << path << " entry " << n;
        // DIR64, the type of PE32+ images, is "unknown" in this listing.
        std::string expected = entries[n].first == "DIR64" ? "unknown" : entries[n].first;
        EXPECT_EQ(type, expected) << path << " entry " << n;
        ++n;
    }
    EXPECT_EQ(n, entries.size()) << path;
    EXPECT_GT(n, 2u) << path;
}

TEST(RealImagesCrossCheck, BaseRelocationsMatchReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const char* name : {"clang-x64-loadcfg.exe", "mingw-x64-tls.exe", "mingw-x86-tls.exe"}) {
        bool pe32plus = std::string(name).find("x64") != std::string::npos;
        ExpectBaseRelocationsMatchReadobj(ReadSourceBytes(kData + name), SourcePath(name), pe32plus);
    }
}

// Signed EFI images place the certificate table right after the relocation blocks: the
// walk ends with the directory's Size and lists no block of the certificate.
TEST(RealImagesCrossCheck, SignedGrubImagesRelocationsMatchReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    const std::string package = "grub-efi-amd64-signed";
    const std::string dir = "usr/lib/grub/x86_64-efi-signed/";
    for (const char* name : {"grubx64.efi.signed", "gcdx64.efi.signed", "grubnetx64.efi.signed"}) {
        std::string path = RealPackageFile(package, dir + name);
        if (path.empty()) GTEST_SKIP() << RealPackageMissing(package);
        ExpectBaseRelocationsMatchReadobj(ReadFileBytes(path), path, true);
        // The whole report with -B has no truncation note either.
        RunResult r = RunTarsel({"-B", path});
        ASSERT_EQ(r.status, 0) << name;
        EXPECT_NE(r.out.find("\nCertificates:\n"), std::string::npos) << name;
        EXPECT_EQ(r.out.find("[truncated"), std::string::npos) << name;
    }
}

// The ARM64 build of the same package is not fetched on an amd64 system; the test runs where
// it has been unpacked into the real-file directory.
TEST(RealImagesCrossCheck, SignedArm64GrubImageRelocationsMatchReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    const std::string package = "grub-efi-arm64-signed";
    std::string path = RealPackageFile(package, "usr/lib/grub/arm64-efi-signed/grubaa64.efi.signed");
    if (path.empty()) GTEST_SKIP() << RealPackageMissing(package) << " (an arm64 package)";
    ExpectBaseRelocationsMatchReadobj(ReadFileBytes(path), path, true);
}

// ---- ARM-family runtime functions -------------------------------------------------------

struct ReadobjFunction {
    uint64_t start = 0;
    uint64_t length = 0;
    bool hasRecord = false;  // an .xdata record rather than packed unwind data
    uint64_t record = 0;
};

// The runtime functions of llvm-readobj --unwind, as RVAs.
std::vector<ReadobjFunction> ReadobjFunctions(const std::string& path) {
    auto theirs = KeyValues(ReadobjOutput("--file-headers --unwind '" +
                                          path + "'"));
    uint64_t imageBase = ReadobjNumber(ValueOf(theirs, "ImageBase"));
    std::vector<ReadobjFunction> functions;
    bool lengthSeen = true;
    for (const auto& [k, v] : theirs) {
        if (k == "Function") {
            functions.push_back({ReadobjNumber(v) - imageBase, 0, false, 0});
            lengthSeen = false;
        } else if (!functions.empty() && k == "ExceptionRecord") {
            functions.back().hasRecord = true;
            functions.back().record = ReadobjNumber(v) - imageBase;
        } else if (!functions.empty() && k == "FunctionLength" && !lengthSeen) {
            functions.back().length = ReadobjNumber(v);
            lengthSeen = true;
        }
    }
    return functions;
}

// Every row of -P against llvm-readobj --unwind: the start, the length (End - Begin) and,
// for .xdata records, the record's RVA; `packed` and `records` count the two forms.
void ExpectArmRuntimeFunctionsMatchReadobj(const std::vector<uint8_t>& file, const std::string& path,
                                           bool pe32plus, size_t* packed, size_t* records) {
    auto print = [](const auto& i) {
        TextReport report;
        PrintRuntimeFunctions(report, i);
    };
    std::string listing = pe32plus ? CaptureBlock<Pe64>(file, print) : CaptureBlock<Pe32>(file, print);
    EXPECT_EQ(listing.find("?"), std::string::npos) << path;
    EXPECT_EQ(listing.find("[truncated"), std::string::npos) << path;
    std::vector<ReadobjFunction> theirs = ReadobjFunctions(path);
    std::istringstream ours(listing);
    std::string line;
    size_t n = 0;
    *packed = *records = 0;
    while (std::getline(ours, line)) {
        unsigned b, e, u;
        if (std::sscanf(line.c_str(), "  %8X  %8X  %8X", &b, &e, &u) != 3) continue;
        ASSERT_LT(n, theirs.size()) << path;
        const ReadobjFunction& f = theirs[n];
        EXPECT_EQ(b, f.start) << path << " entry " << n;
        EXPECT_EQ(e - b, f.length) << path << " entry " << n;
        EXPECT_EQ((u & 3) == 0, f.hasRecord) << path << " entry " << n;
        if (f.hasRecord) {
            EXPECT_EQ(u, f.record) << path << " entry " << n;
        }
        ++(f.hasRecord ? *records : *packed);
        ++n;
    }
    EXPECT_EQ(n, theirs.size()) << path;
}

// Images built here (tests/data/arm/build.sh) from one source for ARM64 and ARMv7.
TEST(RealImages, ClangArmRuntimeFunctions) {
    auto arm64 = ReadSourceBytes("tests/data/arm/clang-arm64-unwind.exe");
    ExpectGolden(CaptureBlock<Pe64>(arm64,
                                    [](const auto& i) {
                                        TextReport report;
                                        PrintRuntimeFunctions(report, i);
                                    }),
                 "image/pdata_clang_arm64.txt");
    auto armv7 = ReadSourceBytes("tests/data/arm/clang-armv7-unwind.exe");
    ExpectGolden(CaptureBlock<Pe32>(armv7,
                                    [](const auto& i) {
                                        TextReport report;
                                        PrintRuntimeFunctions(report, i);
                                    }),
                 "image/pdata_clang_armv7.txt");
}

TEST(RealImagesCrossCheck, ClangArmRuntimeFunctionsMatchReadobjUnwind) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    size_t packed = 0, records = 0;
    const std::string arm64 = "tests/data/arm/clang-arm64-unwind.exe";
    ExpectArmRuntimeFunctionsMatchReadobj(ReadSourceBytes(arm64),
                                          std::string(TARSEL_SOURCE_DIR) + "/" + arm64, true,
                                          &packed, &records);
    EXPECT_GT(packed, 0u);
    EXPECT_GT(records, 0u);
    // LLVM 15 writes .xdata records for every ARMv7 function.
    const std::string armv7 = "tests/data/arm/clang-armv7-unwind.exe";
    ExpectArmRuntimeFunctionsMatchReadobj(ReadSourceBytes(armv7),
                                          std::string(TARSEL_SOURCE_DIR) + "/" + armv7, false,
                                          &packed, &records);
    EXPECT_GT(records, 4u);
}

// python3-distlib's launchers for Windows on ARM64, built by another toolchain.
TEST(RealImagesCrossCheck, DistlibArm64LaunchersMatchReadobjUnwind) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    const std::string package = "python3-distlib";
    for (const char* name : {"t64-arm.exe", "w64-arm.exe"}) {
        std::string path =
            RealPackageFile(package, std::string("usr/lib/python3/dist-packages/distlib/") + name);
        if (path.empty()) GTEST_SKIP() << RealPackageMissing(package);
        size_t packed = 0, records = 0;
        ExpectArmRuntimeFunctionsMatchReadobj(ReadFileBytes(path), path, true, &packed, &records);
        EXPECT_GT(packed, 100u) << name;
        EXPECT_GT(records, 100u) << name;
    }
}

// ---- Debug directory and data directory count --------------------------------------------

// iPXE's EFI images open a ".debug" section with their debug directory and give its Size in
// bytes: one CODEVIEW entry, as llvm-readobj --coff-debug-directory lists it.
TEST(RealImagesCrossCheck, IpxeDebugDirectoryHasOneEntry) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    const std::string package = "ipxe";
    for (const char* name : {"boot/ipxe.efi", "usr/lib/ipxe/snponly.efi"}) {
        std::string path = RealPackageFile(package, name);
        if (path.empty()) GTEST_SKIP() << RealPackageMissing(package);
        std::string ours = CaptureBlock<Pe64>(ReadFileBytes(path), [](const auto& i) {
            TextReport report;
            PrintImageDebugDirectory(report, i);
        });
        std::string theirs =
            ReadobjOutput("--coff-debug-directory '" + path + "'");
        size_t entries = 0;
        for (size_t at = 0; (at = theirs.find("DebugEntry {", at)) != std::string::npos; ++at) {
            ++entries;
        }
        ASSERT_EQ(entries, 1u) << name;
        auto kv = KeyValues(theirs);
        char row[128];
        std::snprintf(row, sizeof row, "  CODEVIEW        %08llX %08llX %08llX ",
                      static_cast<unsigned long long>(ReadobjNumber(ValueOf(kv, "SizeOfData"))),
                      static_cast<unsigned long long>(ReadobjNumber(ValueOf(kv, "AddressOfRawData"))),
                      static_cast<unsigned long long>(ReadobjNumber(ValueOf(kv, "PointerToRawData"))));
        // The three heading lines and one row.
        EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 4) << name << "\n" << ours;
        EXPECT_NE(ours.find(row), std::string::npos) << name << "\n" << ours;
    }
}

// systemd-boot's ARM64 images hold six data directory entries, their section table right
// after them. Only the amd64 build of the package is fetched on an amd64 system; the test runs
// where the arm64 one has been unpacked into the real-file directory.
TEST(RealImages, SystemdBootArm64ImagesListNoTablePastTheirEntries) {
    const std::string package = "systemd-boot-efi";
    for (const char* name : {"systemd-bootaa64.efi", "linuxaa64.efi.stub"}) {
        std::string path = RealPackageFile(package, std::string("usr/lib/systemd/boot/efi/") + name);
        if (path.empty()) GTEST_SKIP() << RealPackageMissing(package) << " (its arm64 build)";
        RunResult r = RunTarsel({path});
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("Bound import descriptors:"), std::string::npos) << name;
        EXPECT_EQ(r.out.find("Delay Imports Table:"), std::string::npos) << name;
        EXPECT_EQ(r.out.find("[truncated"), std::string::npos) << name;
    }
}

// The EFI images of Debian's arm64 and armhf packages linked with six data directory
// entries (SizeOfOptionalHeader 160 and 144), their section table right after them. The hex
// dump takes its section headers from there, as every other block does: `--strict -H`
// passes, and each heading names a real section with its raw data's size and offset, as
// llvm-readobj lists them. Only the amd64 builds are fetched on an amd64 system; the test
// runs where the other ones have been unpacked into the real-file directory.
TEST(RealImages, ShortOptionalHeaderEfiImagesHexDumpTheirSections) {
    struct Image {
        const char* package;
        const char* path;
        uint16_t sizeOfOptionalHeader;
    };
    const Image images[] = {
        {"systemd-boot-efi", "usr/lib/systemd/boot/efi/systemd-bootaa64.efi", 160},
        {"systemd-boot-efi", "usr/lib/systemd/boot/efi/linuxaa64.efi.stub", 160},
        {"systemd-boot-efi", "usr/lib/systemd/boot/efi/systemd-bootarm.efi", 144},
        {"systemd-boot-efi", "usr/lib/systemd/boot/efi/linuxarm.efi.stub", 144},
        {"fwupd-arm64-signed", "usr/libexec/fwupd/efi/fwupdaa64.efi.signed", 160},
        {"fwupd-armhf-signed", "usr/libexec/fwupd/efi/fwupdarm.efi.signed", 144},
    };
    std::string missing;
    for (const Image& image : images) {
        std::string path = RealPackageFile(image.package, image.path);
        if (path.empty()) {
            missing += "\n" + RealPackageMissing(image.package) + " (" + image.path + ")";
            continue;
        }
        std::vector<uint8_t> file = ReadFileBytes(path);
        ByteView view(file.data(), file.size());
        const auto* lfanew = view.At<le32>(0x3C);
        ASSERT_NE(lfanew, nullptr) << path;
        const auto* header = view.At<IMAGE_FILE_HEADER>(*lfanew + 4);
        ASSERT_NE(header, nullptr) << path;
        EXPECT_EQ(header->SizeOfOptionalHeader, image.sizeOfOptionalHeader) << path;

        RunResult r = RunTarsel({"--strict", "-H", path});
        EXPECT_EQ(r.status, 0) << path;
        std::vector<std::string> headings;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("section ", 0) == 0) headings.push_back(line);
        }
        // The section headers as the format places them, each with raw data one heading.
        std::vector<std::string> expected;
        auto sections = view.Span<IMAGE_SECTION_HEADER>(
            *lfanew + 24 + header->SizeOfOptionalHeader, header->NumberOfSections);
        ASSERT_EQ(sections.size(), header->NumberOfSections) << path;
        uint32_t number = 0;
        for (const IMAGE_SECTION_HEADER& h : sections) {
            ++number;
            if (h.PointerToRawData == 0) continue;
            char heading[128];
            std::snprintf(heading, sizeof heading, "section %02X (%.8s)  size: %08X  file offs: %08X",
                          number, reinterpret_cast<const char*>(h.Name), h.SizeOfRawData.value(),
                          h.PointerToRawData.value());
            expected.push_back(heading);
        }
        EXPECT_GE(expected.size(), 1u) << path;
        EXPECT_EQ(headings, expected) << path;
        if (Readobj().path.empty()) continue;
        // The same names, sizes and offsets in llvm-readobj's section list.
        auto kv = KeyValues(ReadobjOutput("--sections '" + path + "'"));
        std::vector<std::string> theirs;
        unsigned index = 0;
        for (size_t i = 0; i < kv.size(); ++i) {
            if (kv[i].first != "Name") continue;
            ++index;
            std::string name = kv[i].second.substr(0, kv[i].second.find(' '));
            uint64_t size = 0;
            uint64_t offset = 0;
            for (size_t j = i + 1; j < kv.size() && kv[j].first != "Name"; ++j) {
                if (kv[j].first == "RawDataSize") size = ReadobjNumber(kv[j].second);
                if (kv[j].first == "PointerToRawData") offset = ReadobjNumber(kv[j].second);
            }
            if (offset == 0) continue;
            char heading[128];
            std::snprintf(heading, sizeof heading, "section %02X (%s)  size: %08llX  file offs: %08llX",
                          index, name.c_str(),
                          static_cast<unsigned long long>(size),
                          static_cast<unsigned long long>(offset));
            theirs.push_back(heading);
        }
        EXPECT_EQ(headings, theirs) << path;
    }
    if (!missing.empty()) GTEST_SKIP() << "not fetched:" << missing;
}

}  // namespace
}  // namespace tarsel::test
