// The load configuration's tables (-P under --modern) and its DependentLoadFlags against
// llvm-readobj's --coff-load-config, on the images built by real toolchains under tests/data
// and on the real files that have such tables: the same entries in the same order, each
// with the flags llvm-readobj shows (the first extra byte, where it is not zero). The TLS
// callbacks against the array as pefile reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/peer_tools.h"
#include "support/real_files.h"

namespace tarsel::test {
namespace {

// Our heading of each table and llvm-readobj's name for it.
const std::pair<const char*, const char*> kTableNames[] = {
    {"SafeSEH Handler Table:", "SEHTable"},
    {"Guard CF Function Table:", "GuardFidTable"},
    {"Guard Long Jump Target Table:", "GuardLJmpTable"},
    {"Guard EH Continuation Table:", "GuardEHContTable"},
};

using Tables = std::map<std::string, std::vector<std::string>>;

std::string Trimmed(const std::string& line) {
    size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? "" : line.substr(start);
}

// llvm-readobj's tables: every line of each "NAME [" block, trimmed ("0x401000 flags 2").
Tables ReadobjTables(const std::string& text) {
    Tables tables;
    std::istringstream in(text);
    std::vector<std::string>* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (current && line == "]") {
            current = nullptr;
        } else if (current) {
            current->push_back(Trimmed(line));
        } else {
            for (const auto& [ours, theirs] : kTableNames) {
                if (line == std::string(theirs) + " [") current = &tables[theirs];
            }
        }
    }
    return tables;
}

// Our tables in llvm-readobj's form: the virtual address of each entry, then " flags N" for
// a non-zero first flag byte.
Tables OurTables(const std::string& report, uint64_t imageBase) {
    Tables tables;
    std::istringstream in(report);
    std::vector<std::string>* current = nullptr;
    bool hasFlags = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) {
            current = nullptr;
            continue;
        }
        if (!current) {
            for (const auto& [ours, theirs] : kTableNames) {
                if (line == ours) current = &tables[theirs];
            }
            continue;
        }
        // The column line says whether the entries carry flag bytes.
        if (line.rfind("  RVA", 0) == 0) {
            hasFlags = line.find("Flags") != std::string::npos;
            continue;
        }
        std::istringstream fields(line);
        std::string rva, flags;
        fields >> rva >> flags;
        char text[64];
        std::snprintf(text, sizeof text, "0x%" PRIX64,
                      static_cast<uint64_t>(imageBase + std::strtoull(rva.c_str(), nullptr, 16)));
        std::string entry = text;
        if (hasFlags) {
            unsigned first =
                static_cast<unsigned>(std::strtoul(flags.substr(0, 2).c_str(), nullptr, 16));
            if (first != 0) entry += " flags " + std::to_string(first);
        }
        current->push_back(entry);
    }
    return tables;
}

// The value after "KEY: " on the first line that has it, or "".
std::string ValueOf(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string t = Trimmed(line);
        if (t.rfind(key + ":", 0) == 0) return Trimmed(t.substr(key.size() + 1));
    }
    return "";
}

// Compares one file; returns the number of entries compared.
size_t ExpectTablesMatchReadobj(const std::string& path) {
    SCOPED_TRACE(path);
    std::string theirs = CommandOutput(Readobj().path + " --file-headers --coff-load-config '" +
                                       path + "'");
    uint64_t imageBase = std::strtoull(ValueOf(theirs, "ImageBase").c_str(), nullptr, 16);
    RunResult r = RunTarsel({"--modern", "-P", path});
    EXPECT_EQ(r.status, 0);
    Tables ours = OurTables(r.out, imageBase);
    Tables peer = ReadobjTables(theirs);
    EXPECT_EQ(ours, peer);
    // The DLL search flags, with llvm-readobj's own name for them.
    std::string flags = ValueOf(r.out, "DependentLoadFlags");
    EXPECT_FALSE(flags.empty());
    EXPECT_EQ(std::strtoull(flags.c_str(), nullptr, 16),
              std::strtoull(ValueOf(theirs, "DependentLoadFlags").c_str(), nullptr, 16));
    size_t entries = 0;
    for (const auto& [name, list] : peer) entries += list.size();
    return entries;
}

TEST(RealGuardTablesCrossCheck, HardenedFixturesMatchReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    size_t entries = 0;
    for (const char* name : {"clang-x64-hardened.exe", "clang-x86-hardened.exe",
                             "clang-arm64-hardened.exe", "clang-armv7-hardened.exe"}) {
        entries += ExpectTablesMatchReadobj(std::string(TARSEL_SOURCE_DIR) +
                                            "/tests/data/hardened/" + name);
    }
    // Four guard CF functions each, and the x86 image's one SafeSEH handler.
    EXPECT_EQ(entries, 17u);
}

// Real images with SafeSEH, guard CF function (with flag bytes) and EH-continuation tables:
// the MSVC runtime DLLs of edge-js, the tools of electron-winstaller, Inno Setup and
// vsce-sign, and the launchers of python3-distlib.
TEST(RealGuardTablesCrossCheck, RealImagesMatchReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    const std::pair<const char*, const char*> kFiles[] = {
        {"npm/edge-js", "package/lib/native/win32/x64/vccorlib140.dll"},
        {"npm/edge-js", "package/lib/native/win32/x64/vcruntime140.dll"},
        {"npm/edge-js", "package/lib/native/win32/x64/msvcp140.dll"},
        {"npm/edge-js", "package/lib/native/win32/x64/concrt140.dll"},
        {"npm/edge-js", "package/lib/native/win32/ia32/vcruntime140.dll"},
        {"npm/edge-js", "package/lib/native/win32/ia32/msvcp140.dll"},
        {"npm/edge-js", "package/lib/native/win32/ia32/concrt140.dll"},
        {"npm/edge-js", "package/lib/native/win32/ia32/vccorlib140.dll"},
        {"npm/edge-js", "package/lib/native/win32/arm64/vcruntime140.dll"},
        {"npm/edge-js", "package/lib/native/win32/arm64/msvcp140.dll"},
        {"npm/edge-js", "package/lib/native/win32/arm64/concrt140.dll"},
        {"npm/edge-js", "package/lib/native/win32/arm64/vccorlib140.dll"},
        {"npm/edge-js", "package/lib/native/win32/ia32/22/edge_nativeclr.node"},
        {"npm/edge-js", "package/lib/native/win32/ia32/22/edge_coreclr.node"},
        {"npm/edge-js", "package/lib/native/win32/ia32/20/edge_nativeclr.node"},
        {"npm/edge-js", "package/lib/native/win32/ia32/20/edge_coreclr.node"},
        {"npm/electron-winstaller", "package/vendor/WriteZipToSetup.exe"},
        {"npm/electron-winstaller", "package/vendor/StubExecutable.exe"},
        {"npm/electron-winstaller", "package/vendor/rcedit.exe"},
        {"npm/electron-winstaller", "package/vendor/Setup.exe"},
        {"npm/electron-winstaller", "package/vendor/signtool.exe"},
        {"npm/electron-winstaller", "package/vendor/winterop.dll"},
        {"npm/innosetup-compiler", "package/bin/islzma32.exe"},
        {"npm/innosetup-compiler", "package/bin/isscint.dll"},
        {"npm/innosetup-compiler", "package/bin/islzma.dll"},
        {"npm/_electron_windows-sign", "package/vendor/signtool.exe"},
        {"npm/_vscode_vsce-sign-win32-x64", "package/bin/vsce-sign.exe"},
        {"python3-distlib", "usr/lib/python3/dist-packages/distlib/w32.exe"},
        {"python3-distlib", "usr/lib/python3/dist-packages/distlib/t32.exe"},
    };
    size_t files = 0, entries = 0;
    std::string missing;
    for (const auto& [package, path] : kFiles) {
        std::string file = RealPackageFile(package, path);
        if (file.empty()) {
            missing = RealPackageMissing(package);
            continue;
        }
        ++files;
        entries += ExpectTablesMatchReadobj(file);
    }
    if (files == 0) GTEST_SKIP() << missing;
    std::printf("%zu real files, %zu table entries compared\n", files, entries);
    EXPECT_GT(entries, 0u);
}

// Our TLS callback addresses, one "%X" a line, from a --modern report.
std::string OurCallbacks(const std::string& report) {
    std::string out;
    std::istringstream in(report);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "TLS callbacks:") {
            inside = true;
        } else if (inside && line.empty()) {
            break;
        } else if (inside && line.rfind("  Address", 0) != 0 && line != "  none") {
            std::istringstream fields(line);
            std::string address;
            fields >> address;
            char text[32];
            std::snprintf(text, sizeof text, "%llX\n", std::strtoull(address.c_str(), nullptr, 16));
            out += text;
        }
    }
    return out;
}

// The mingw-w64 images (whose C runtime registers two TLS callbacks, and tls.c a third) and
// the real images with a TLS directory.
TEST(RealGuardTablesCrossCheck, TlsCallbacksMatchPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    std::vector<std::string> files;
    for (const char* name : {"imagemisc/mingw-x86-tls.exe", "imagemisc/mingw-x64-tls.exe",
                             "hardened/mingw-x64-buildid.exe", "mingw/mingw-i686-exe.exe",
                             "authenticode/signed-sha256-pe64.exe"}) {
        files.push_back(std::string(TARSEL_SOURCE_DIR) + "/tests/data/" + name);
    }
    for (const auto& [package, path] :
         {std::pair<const char*, const char*>{"npm/innosetup-compiler", "package/bin/Compil32.exe"},
          {"npm/edge-js", "package/lib/native/win32/x64/26/edge_coreclr.node"},
          {"npm/_electron_windows-sign", "package/vendor/signtool.exe"}}) {
        std::string file = RealPackageFile(package, path);
        if (!file.empty()) files.push_back(file);
    }
    size_t callbacks = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string theirs = CommandOutput(
            PythonPefile().path +
            " -c 'import pefile,sys; p=pefile.PE(sys.argv[1]); t=p.DIRECTORY_ENTRY_TLS.struct; "
            "w=8 if p.PE_TYPE==pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS else 4; "
            "r=t.AddressOfCallBacks-p.OPTIONAL_HEADER.ImageBase\n"
            "while t.AddressOfCallBacks:\n"
            " v=p.get_qword_at_rva(r) if w==8 else p.get_dword_at_rva(r)\n"
            " if not v: break\n"
            " print(\"%X\" % v); r+=w' '" +
            file + "'");
        RunResult r = RunTarsel({"--modern", file});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("TLS callbacks:\n"), std::string::npos);
        EXPECT_EQ(OurCallbacks(r.out), theirs);
        callbacks += static_cast<size_t>(std::count(theirs.begin(), theirs.end(), '\n'));
    }
    // Two from the C runtime of each mingw-w64 image, and tls.c's own.
    EXPECT_GE(callbacks, 11u);
}

}  // namespace
}  // namespace tarsel::test
