// The "Security features:" block that --modern adds after the load configuration.
#include "image/security_summary.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/pe_format.h"
#include "image/block_capture.h"
#include "report/text_report.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

constexpr uint32_t kRdataRva = 0x2000;
constexpr uint32_t kLoadConfigAt = 0x000;  // in .rdata
constexpr uint32_t kDebugDirectoryAt = 0x100;
constexpr uint32_t kDebugDataAt = 0x140;

constexpr uint32_t kCode = 0x60000020;  // CODE, EXECUTE, READ
constexpr uint32_t kData = 0xC0000040;  // INITIALIZED_DATA, READ, WRITE
constexpr uint32_t kWritableCode = 0xE0000020;

struct LoadConfigFacts {
    uint32_t size;
    uint64_t securityCookie;
    uint32_t seHandlerCount;  // PE32 only
    uint32_t guardFlags;
};

struct SummaryCase {
    const char* what;
    bool pe32plus;
    uint16_t dllCharacteristics;
    std::optional<LoadConfigFacts> loadConfig;
    std::optional<uint32_t> exDllCharacteristics;  // an EX_DLLCHARACTERISTICS debug entry
    std::vector<uint16_t> certificateTypes;        // each entry 13 bytes long
    std::vector<std::pair<std::string, uint32_t>> extraSections;
};

// clang-format off
const SummaryCase kCases[] = {
    {"PE32 without any hardening", false, 0x0000, std::nullopt, std::nullopt, {}, {}},
    {"PE32 that declares it has no SEH", false, 0x0400, std::nullopt, std::nullopt, {}, {}},
    {"PE32 with the guard, a registered handler and a cookie", false, 0x4140,
     LoadConfigFacts{0x5C, 0x403000, 2, 0x500}, std::nullopt, {}, {}},
    {"PE32 whose Size ends before SecurityCookie: cookie and handlers not counted", false,
     0x4140, LoadConfigFacts{0x3C, 0x403000, 2, 0x500}, std::nullopt, {}, {}},
    {"PE32+ with every flag but GuardFlags without CF_INSTRUMENTED", true, 0x51E0,
     LoadConfigFacts{0x94, 0x140003000, 0, 0x400}, 0x1u, {1, 2},
     {{".wx", kWritableCode}, {"a\x1b""b", kWritableCode}, {".data", kData}}},
    {"PE32+ with CF_INSTRUMENTED, a CET entry without CET_COMPAT, an X509 certificate", true,
     0x4160, LoadConfigFacts{0x140, 0, 0, 0x100}, 0x2u, {1}, {}},
};
// clang-format on

Bytes Build(const SummaryCase& c) {
    ImageBuilder b(c.pe32plus);
    b.machine = c.pe32plus ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
    b.dllCharacteristics = c.dllCharacteristics;
    b.AddSection(".text", 0x1000, kCode).content.Zeros(0x10);
    auto& rdata = b.AddSection(".rdata", kRdataRva, 0x40000040);
    rdata.content.Zeros(0x180);
    uint32_t rva = 0x3000;
    for (const auto& [name, characteristics] : c.extraSections) {
        b.AddSection(name, rva, characteristics).content.Zeros(0x10);
        rva += 0x1000;
    }
    Bytes& r = rdata.content;
    if (c.loadConfig) {
        const LoadConfigFacts& lc = *c.loadConfig;
        r.Put32(kLoadConfigAt, lc.size);
        if (c.pe32plus) {
            r.Put64(kLoadConfigAt + 88, lc.securityCookie);
            r.Put32(kLoadConfigAt + 144, lc.guardFlags);
        } else {
            r.Put32(kLoadConfigAt + 60, static_cast<uint32_t>(lc.securityCookie));
            r.Put32(kLoadConfigAt + 68, lc.seHandlerCount);
            r.Put32(kLoadConfigAt + 88, lc.guardFlags);
        }
        b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, kRdataRva + kLoadConfigAt, 0x40);
    }
    if (c.exDllCharacteristics) {
        uint32_t e = kDebugDirectoryAt;
        r.Put32(e + 12, 20);  // Type: EX_DLLCHARACTERISTICS
        r.Put32(e + 16, 4);
        r.Put32(e + 20, kRdataRva + kDebugDataAt);
        r.Put32(e + 24, b.SectionFileOffset(1) + kDebugDataAt);
        r.Put32(kDebugDataAt, *c.exDllCharacteristics);
        b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_DEBUG, kRdataRva + kDebugDirectoryAt, 28);
    }
    if (!c.certificateTypes.empty()) {
        // Entries of 13 bytes, each padded to the next 8-byte boundary.
        for (uint16_t type : c.certificateTypes) {
            b.overlay.U32(13).U16(0x200).U16(type).Zeros(5).Align(8);
        }
        b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY, b.OverlayOffset(),
                           static_cast<uint32_t>(b.overlay.size()));
    }
    return b.Build();
}

TEST(SecuritySummary, EachFeatureFromTheStructureThatRecordsIt) {
    std::string all;
    for (const SummaryCase& c : kCases) {
        Bytes file = Build(c);
        all += std::string("== ") + c.what + "\n";
        auto print = [](const auto& image) {
            TextReport report;
            PrintSecuritySummary(report, image);
        };
        all += c.pe32plus ? CaptureBlock<Pe64>(file, print) : CaptureBlock<Pe32>(file, print);
    }
    ExpectGolden(all, "image/security_summary.txt");
}

TEST(SecuritySummary, FollowsTheLoadConfigurationOnlyWithModern) {
    Bytes file = Build(kCases[2]);
    std::string classic = DumpToString(file);
    EXPECT_EQ(classic.find("Security features:"), std::string::npos);
    OptionsRecord o;
    o.modern = 1;
    ScopedOptions scoped(o);
    std::string modern = DumpToString(file);
    size_t loadConfig = modern.find("Image Load Configuration Directory:\n");
    size_t summary = modern.find("\n\nSecurity features:\n");
    ASSERT_NE(loadConfig, std::string::npos);
    ASSERT_NE(summary, std::string::npos);
    EXPECT_LT(loadConfig, summary);
    EXPECT_EQ(modern.substr(summary + 2, modern.find("\n\n", summary + 2) - summary),
              CaptureBlock<Pe32>(file, [](const auto& i) {
                  TextReport report;
                  PrintSecuritySummary(report, i);
              }));
}

}  // namespace
}  // namespace tarsel::test
