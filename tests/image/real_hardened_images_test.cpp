// --modern on images made by real toolchains (tests/data/hardened/build.sh): the load
// configuration, security summary and runtime functions as golden reports, and the load
// configuration, GuardFlags and PDB identity checked against llvm-readobj and pefile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "common/pe_format.h"
#include "debuginfo/debug_test_util.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "image/security_summary.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/peer_tools.h"
#include "support/real_files.h"

namespace tarsel::test {
namespace {

const std::string kData = "tests/data/hardened/";

struct RealImage {
    const char* name;
    bool pe32plus;
    bool hasLoadConfig;
};

const RealImage kImages[] = {
    {"clang-x64-hardened.exe", true, true},   {"clang-x86-hardened.exe", false, true},
    {"clang-arm64-hardened.exe", true, true}, {"clang-armv7-hardened.exe", false, true},
    {"mingw-x64-buildid.exe", true, false},   {"mingw-x86-buildid.exe", false, false},
};

std::string SourcePath(const std::string& name) {
    return std::string(TARSEL_SOURCE_DIR) + "/" + kData + name;
}

template <class F>
std::string Modern(const RealImage& image, F print) {
    OptionsRecord o;
    o.modern = 1;
    o.listPdata = 1;
    ScopedOptions scoped(o);
    auto file = ReadSourceBytes(kData + image.name);
    return image.pe32plus ? CaptureBlock<Pe64>(file, print) : CaptureBlock<Pe32>(file, print);
}

// The load configuration block alone.
constexpr auto kLoadConfigBlock = [](const auto& image) {
    TextReport report;
    PrintLoadConfig(report, image);
};

TEST(RealHardenedImages, ModernBlocks) {
    for (const RealImage& image : kImages) {
        SCOPED_TRACE(image.name);
        std::string out = Modern(image, [](const auto& i) {
            TextReport report;
            PrintLoadConfig(report, i);
            PrintSecuritySummary(report, i);
            PrintRuntimeFunctions(report, i);
        });
        std::string name = image.name;
        ExpectGolden(out, "image/real/" + name.substr(0, name.size() - 4) + "-modern.txt");
    }
}

// ---- Peers ------------------------------------------------------------------------------


// "Key: value" pairs of a text, keys without their indentation, first occurrence kept.
std::map<std::string, std::string> KeyValues(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(' ');
        size_t colon = line.find(':');
        if (start == std::string::npos || colon == std::string::npos || colon < start) continue;
        size_t value = line.find_first_not_of(' ', colon + 1);
        out.emplace(line.substr(start, colon - start),
                    value == std::string::npos ? "" : line.substr(value));
    }
    return out;
}

// The text of llvm-readobj between "NAME [" and the "]" that closes it at the same depth.
std::string ReadobjBlock(const std::string& text, const std::string& name) {
    size_t at = text.find("\n" + name + " [");
    if (at == std::string::npos) return "";
    size_t end = text.find("\n]", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A number as llvm-readobj writes it: hex after "0x" (the last one of the text), or decimal.
uint64_t ReadobjNumber(const std::string& text) {
    size_t hex = text.rfind("0x");
    if (hex != std::string::npos) return std::strtoull(text.c_str() + hex + 2, nullptr, 16);
    return std::strtoull(text.c_str(), nullptr, 10);
}

// Our names for the fields that llvm-readobj names differently.
const std::map<std::string, std::string> kReadobjNames = {
    {"GuardCFCheckFunctionPointer", "GuardCFCheckFunction"},
    {"GuardCFDispatchFunctionPointer", "GuardCFCheckDispatch"},
};

// Our load configuration block (the "Key: value" lines of `block`) against llvm-readobj's
// --coff-load-config of the file at `path`: every field it shows, but DependentLoadFlags,
// at least `fields` of them.
void ExpectLoadConfigurationMatchesReadobj(const std::string& block, const std::string& path,
                                           bool pe32plus, int fields = 38) {
    auto ours = KeyValues(block);
    auto theirs = KeyValues(
        ReadobjBlock(CommandOutput(Readobj().path + " --coff-load-config '" + path + "'"),
                     "LoadConfig"));
    int compared = 0;
    for (const auto& [key, value] : theirs) {
        if (key == "DependentLoadFlags" || key == "MajorVersion" || key == "MinorVersion") {
            continue;
        }
        std::string ourKey = key;
        for (const auto& [mine, peer] : kReadobjNames) {
            if (peer == key) ourKey = mine;
        }
        // llvm-readobj reads these two PE32 fields at each other's offsets (44 and 48); the
        // published layout and pefile (checked below) agree with our reading.
        if (!pe32plus && key == "ProcessHeapFlags") ourKey = "ProcessAffinityMask";
        if (!pe32plus && key == "ProcessAffinityMask") ourKey = "ProcessHeapFlags";
        ASSERT_TRUE(ours.count(ourKey)) << key;
        uint64_t mine = ourKey == "CSDVersion" ? std::strtoull(ours[ourKey].c_str(), nullptr, 10)
                                               : std::strtoull(ours[ourKey].c_str(), nullptr, 16);
        EXPECT_EQ(mine, ReadobjNumber(value)) << key;
        ++compared;
    }
    EXPECT_EQ(ours["Version"], std::to_string(ReadobjNumber(theirs["MajorVersion"])) + "." +
                                   std::to_string(ReadobjNumber(theirs["MinorVersion"])));
    EXPECT_GE(compared, fields);
}

TEST(RealHardenedImagesCrossCheck, LoadConfigurationMatchesReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const RealImage& image : kImages) {
        if (!image.hasLoadConfig) continue;
        SCOPED_TRACE(image.name);
        ExpectLoadConfigurationMatchesReadobj(Modern(image, kLoadConfigBlock),
                                              SourcePath(image.name), image.pe32plus);
    }
}

TEST(RealHardenedImagesCrossCheck, GuardFlagsAndHeapFieldsMatchPefile) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    for (const RealImage& image : kImages) {
        if (!image.hasLoadConfig) continue;
        SCOPED_TRACE(image.name);
        auto ours = KeyValues(Modern(image, kLoadConfigBlock));
        std::string theirs = CommandOutput(
            PythonPefile().path + " -c 'import pefile,sys; p=pefile.PE(sys.argv[1]); "
            "s=p.DIRECTORY_ENTRY_LOAD_CONFIG.struct; "
            "print(\"%X %X %X\" % (s.GuardFlags, s.ProcessHeapFlags, s.ProcessAffinityMask))' '" +
            SourcePath(image.name) + "'");
        EXPECT_EQ(ours["GuardFlags"] + " " + ours["ProcessHeapFlags"] + " " +
                      ours["ProcessAffinityMask"] + "\n",
                  theirs);
    }
}

// The identity lines of our debug directory block, as "path|GUID|age" per CodeView entry.
std::string OurIdentity(const RealImage& image) {
    auto kv = KeyValues(Modern(image, [](const auto& i) {
        TextReport report;
        PrintImageDebugDirectory(report, i);
    }));
    return kv["PDB path"] + "|" + kv["GUID"] + "|" + kv["Age"];
}

// `ours` ("path|GUID|age" of the first CodeView entry) against llvm-readobj's
// --coff-debug-directory and pefile's reading of the file at `path`, each where installed.
void ExpectPdbIdentityMatchesPeers(const std::string& ours, const std::string& path) {
    if (!Readobj().path.empty()) {
        auto kv = KeyValues(CommandOutput(Readobj().path + " --coff-debug-directory '" + path + "'"));
        // PDBGUID: (B0 B1 ... B15), the bytes as the file stores them.
        unsigned b[16];
        ASSERT_EQ(std::sscanf(kv["PDBGUID"].c_str(),
                              "(%X %X %X %X %X %X %X %X %X %X %X %X %X %X %X %X)", &b[0], &b[1],
                              &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9], &b[10],
                              &b[11], &b[12], &b[13], &b[14], &b[15]),
                  16);
        char guid[64];
        std::snprintf(guid, sizeof guid,
                      "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-"
                      "%02X%02X%02X%02X%02X%02X}",
                      b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11],
                      b[12], b[13], b[14], b[15]);
        EXPECT_EQ(ours, kv["PDBFileName"] + "|" + guid + "|" + kv["PDBAge"]);
    }
    if (!PythonPefile().path.empty()) {
        std::string theirs = CommandOutput(
            PythonPefile().path + " -c 'import pefile,sys; p=pefile.PE(sys.argv[1]); "
            "e=[d.entry for d in p.DIRECTORY_ENTRY_DEBUG if d.struct.Type==2][0]; "
            "print(\"%s|{%08X-%04X-%04X-%02X%02X-%s}|%d\" % (e.PdbFileName.rstrip(b\"\\0\")"
            ".decode(), e.Signature_Data1, e.Signature_Data2, e.Signature_Data3, "
            "e.Signature_Data4, e.Signature_Data5, e.Signature_Data6.hex().upper(), e.Age))' "
            "'" +
            path + "'");
        EXPECT_EQ(ours + "\n", theirs);
    }
}

TEST(RealHardenedImagesCrossCheck, PdbIdentityMatchesReadobjAndPefile) {
    if (Readobj().path.empty() && PythonPefile().path.empty()) {
        GTEST_SKIP() << "neither llvm-readobj nor python3-pefile";
    }
    for (const RealImage& image : kImages) {
        SCOPED_TRACE(image.name);
        ExpectPdbIdentityMatchesPeers(OurIdentity(image), SourcePath(image.name));
    }
}

// The lines of one block of a whole report: from its heading to the first empty line.
std::string ReportBlock(const std::string& report, const std::string& heading) {
    size_t at = report.find(heading);
    if (at == std::string::npos) return "";
    return report.substr(at, report.find("\n\n", at) - at + 1);
}

// python3-distlib's launchers for Windows (x86, x64 and ARM64), built by another toolchain
// with a PDB: the PDB identity, and the load configuration where there is one (the x86
// ones end after SEHandlerCount, Size 0x48; the ARM64 ones run to
// CastGuardOsDeterminedFailureMode), agree with the peers as on the images built here.
TEST(RealHardenedImagesCrossCheck, DistlibLaunchersMatchPeers) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    const std::string package = "python3-distlib";
    const std::pair<const char*, int> kLaunchers[] = {
        {"t32.exe", 17}, {"w32.exe", 17}, {"t64.exe", 0},
        {"w64.exe", 0},  {"t64-arm.exe", 38}, {"w64-arm.exe", 38},
    };
    for (const auto& [name, fields] : kLaunchers) {
        SCOPED_TRACE(name);
        std::string path =
            RealPackageFile(package, std::string("usr/lib/python3/dist-packages/distlib/") + name);
        if (path.empty()) GTEST_SKIP() << RealPackageMissing(package);
        RunResult r = RunTarsel({"--modern", path});
        ASSERT_EQ(r.status, 0);
        bool pe32plus = r.out.find("  Magic                         020B\n") != std::string::npos;
        std::string loadConfig = ReportBlock(r.out, "Image Load Configuration Directory:\n");
        EXPECT_EQ(loadConfig.empty(), fields == 0);
        if (fields != 0) ExpectLoadConfigurationMatchesReadobj(loadConfig, path, pe32plus, fields);
        // The x86 ones are built with /SAFESEH: a handler table inside Size.
        if (!pe32plus) {
            EXPECT_NE(r.out.find("  SafeSEH:                      yes\n"), std::string::npos);
        }
        auto identity = KeyValues(ReportBlock(r.out, "Debug Formats in File\n"));
        ExpectPdbIdentityMatchesPeers(
            identity["PDB path"] + "|" + identity["GUID"] + "|" + identity["Age"], path);
    }
}

// Our unwind lines rebuilt from llvm-readobj --unwind: one per UnwindInfo record.
std::vector<std::string> UnwindLinesFromReadobj(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    std::map<std::string, std::string> f;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(' ');
        size_t colon = line.find(": ");
        if (start != std::string::npos && line.compare(start, 7, "Flags [") == 0) {
            f["Flags"] = line.substr(start + 8);
        } else if (start != std::string::npos && colon != std::string::npos) {
            f[line.substr(start, colon - start)] = line.substr(colon + 2);
        }
        if (start == std::string::npos || line.compare(start, 15, "UnwindCodeCount") != 0) {
            continue;
        }
        uint64_t flags = ReadobjNumber(f["Flags"]);
        std::string flagText;
        const std::pair<unsigned, const char*> kNames[] = {
            {1, "EHANDLER"}, {2, "UHANDLER"}, {4, "CHAININFO"}};
        for (const auto& [bit, name] : kNames) {
            if (flags & bit) flagText += std::string(flagText.empty() ? "" : "|") + name;
        }
        std::string frame = "none";
        if (f["FrameRegister"] != "-") {
            char frameText[32];
            std::snprintf(frameText, sizeof frameText, "%s=RSP+%X",
                          f["FrameRegister"].substr(0, f["FrameRegister"].find(' ')).c_str(),
                          static_cast<unsigned>(16 * ReadobjNumber(f["FrameOffset"])));
            frame = frameText;
        }
        lines.push_back("    Unwind: version " + f["Version"] + "  flags " +
                        (flagText.empty() ? "none" : flagText) + "  prologue " + f["PrologSize"] +
                        "  frame " + frame + "  codes " + f["UnwindCodeCount"]);
        f.clear();
    }
    return lines;
}

TEST(RealHardenedImagesCrossCheck, X64UnwindInfoMatchesReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const RealImage& image : {kImages[0], kImages[4]}) {
        SCOPED_TRACE(image.name);
        std::vector<std::string> ours;
        std::istringstream in(Modern(image, [](const auto& i) {
            TextReport report;
            PrintRuntimeFunctions(report, i);
        }));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("    Unwind: ", 0) == 0) ours.push_back(line);
        }
        auto theirs = UnwindLinesFromReadobj(
            CommandOutput(Readobj().path + " --unwind '" + SourcePath(image.name) + "'"));
        ASSERT_GE(theirs.size(), 3u);
        EXPECT_EQ(ours, theirs);
    }
}

// "packed", "packed fragment (no prologue)" or "xdata record" for each RuntimeFunction of
// llvm-readobj --unwind on an ARM-family image: an .xdata record shows as an
// ExceptionRecord, packed data as its fields directly in the function's block.
std::vector<std::string> ArmUnwindKindsFromReadobj(const std::string& text) {
    std::vector<std::string> kinds;
    std::istringstream in(text);
    bool record = false, fragment = false, inside = false;
    auto flush = [&] {
        if (inside) {
            kinds.push_back(record     ? "    Unwind: xdata record"
                            : fragment ? "    Unwind: packed fragment (no prologue)"
                                       : "    Unwind: packed");
        }
        record = fragment = false;
    };
    for (std::string line; std::getline(in, line);) {
        if (line == "  RuntimeFunction {") {
            flush();
            inside = true;
        } else if (line.rfind("    ExceptionRecord:", 0) == 0) {
            record = true;
        } else if (line == "    Fragment: Yes") {
            fragment = true;
        }
    }
    flush();
    return kinds;
}

TEST(RealHardenedImagesCrossCheck, ArmUnwindKindsMatchReadobj) {
    if (Readobj().path.empty()) GTEST_SKIP() << Readobj().missing;
    for (const RealImage& image : {kImages[2], kImages[3]}) {
        SCOPED_TRACE(image.name);
        std::vector<std::string> ours;
        std::istringstream in(Modern(image, [](const auto& i) {
            TextReport report;
            PrintRuntimeFunctions(report, i);
        }));
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("    Unwind: ", 0) == 0) ours.push_back(line);
        }
        auto theirs = ArmUnwindKindsFromReadobj(
            CommandOutput(Readobj().path + " --unwind '" + SourcePath(image.name) + "'"));
        ASSERT_GE(theirs.size(), 3u);
        EXPECT_EQ(ours, theirs);
    }
}

}  // namespace
}  // namespace tarsel::test
