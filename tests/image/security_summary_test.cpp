// The "Security features:" block that --modern adds after the load configuration.
#include "image/security_summary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "common/byte_view.h"
#include "common/options.h"
#include "common/pe_format.h"
#include "image/authenticode.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

// Checks the security block on two kinds of image: ones built in memory from table rows, and
// signed files read from disk and then altered or cut. Build and SignedImage turn a row into file
// bytes, Summary prints the block alone, and the first test joins the outputs under one heading
// per row into a single golden text. The other two tests dump a whole report with --modern set, to
// count digest computations and to check where the block stands. Tests also pick rows by index, so
// the order of both tables matters beyond the golden text.
constexpr uint32_t kRdataRva = 0x2000;
// Must stay above the RVAs handed to extra sections, which start at 0x3000 and step by 0x1000;
// three of them reach 0x5000.
constexpr uint32_t kRelocRva = 0x9000;
constexpr uint32_t kLoadConfigAt = 0x000;  // in .rdata
// The areas of .rdata must not overlap. The last load configuration field written ends at 144 + 4
// = 0x94, and the single 28-byte debug entry ends at 0x11C, before its data at 0x140.
constexpr uint32_t kDebugDirectoryAt = 0x100;
constexpr uint32_t kDebugDataAt = 0x140;

constexpr uint32_t kCode = 0x60000020;  // CODE, EXECUTE, READ
constexpr uint32_t kData = 0xC0000040;  // INITIALIZED_DATA, READ, WRITE
constexpr uint32_t kWritableCode = 0xE0000020;

struct LoadConfigFacts {
    // Goes into the structure's own Size field, which decides how many fields count; the data
    // directory's size is the same for each row.
    uint32_t size;
    uint64_t securityCookie;
    uint32_t seHandlerCount;  // PE32 only
    uint32_t guardFlags;
};

// Where a case cuts the built file.
enum class Cut {
    kNone,
    kInsideLoadConfig,    // after the Size field: the later fields and the table are gone
    kBeforeLoadConfig,    // .rdata and all after it are gone
    kInsideSectionTable,  // only the first section header is left
};

// Rows fill this by position, so a new field belongs at the end with a default value; elsewhere it
// would shift the values of existing rows.
struct SummaryCase {
    const char* what;
    bool pe32plus;
    uint16_t dllCharacteristics;
    std::optional<LoadConfigFacts> loadConfig;
    // Without a value no debug directory is written at all, which differs from an entry whose
    // CET_COMPAT bit is clear (0x2).
    std::optional<uint32_t> exDllCharacteristics;  // an EX_DLLCHARACTERISTICS debug entry
    std::vector<uint16_t> certificateTypes;        // each entry 13 bytes long
    std::vector<std::pair<std::string, uint32_t>> extraSections;
    bool relocations = true;  // a .reloc section and the directory entry for it
    uint16_t fileCharacteristics = 0x0002;  // EXECUTABLE_IMAGE
    Cut cut = Cut::kNone;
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
    {"PE32+ with DYNAMIC_BASE and no base relocation directory", true, 0x0160, std::nullopt,
     std::nullopt, {}, {}, false},
    {"PE32 with DYNAMIC_BASE, relocations and RELOCS_STRIPPED", false, 0x0140, std::nullopt,
     std::nullopt, {}, {}, true, 0x0103},
    {"PE32+ cut after the load configuration's Size: its later fields, the debug entries and "
     "the signature are past the end", true, 0x4160, LoadConfigFacts{0x140, 0x140003000, 0, 0x100},
     0x1u, {2}, {}, true, 0x0022, Cut::kInsideLoadConfig},
    {"PE32 cut before the load configuration", false, 0x4140,
     LoadConfigFacts{0x5C, 0x403000, 2, 0x500}, std::nullopt, {}, {}, true, 0x0102,
     Cut::kBeforeLoadConfig},
    {"PE32 without GUARD_CF and NO_SEH, cut before the load configuration", false, 0x0440,
     LoadConfigFacts{0x5C, 0x403000, 2, 0x500}, std::nullopt, {}, {}, true, 0x0102,
     Cut::kBeforeLoadConfig},
    {"PE32+ cut inside the section table, after a writable code section's header", true,
     0x4160, LoadConfigFacts{0x140, 0x140003000, 0, 0x100}, 0x1u, {}, {}, true, 0x0022,
     Cut::kInsideSectionTable},
};
// clang-format on

Bytes Build(const SummaryCase& c) {
    ImageBuilder b(c.pe32plus);
    b.machine = c.pe32plus ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
    b.dllCharacteristics = c.dllCharacteristics;
    b.characteristics = c.fileCharacteristics;
    // When the cut leaves only the first section header, that header must itself be the writable
    // code section, or the case would have none to find.
    b.AddSection(".text", 0x1000, c.cut == Cut::kInsideSectionTable ? kWritableCode : kCode)
        .content.Zeros(0x10);
    // Must stay the second section added: the debug entry's file pointer and two of the cuts
    // address it as section 1.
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
        // Size is tested against the field offsets below. In PE32, 0x3C ends exactly where
        // SecurityCookie starts (60), so the cookie is not counted, while 0x5C just takes in
        // GuardFlags (88 + 4 = 92).
        r.Put32(kLoadConfigAt, lc.size);
        if (c.pe32plus) {
            // The 64-bit layout has wider fields, hence other offsets; seHandlerCount is not
            // stored here.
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
        // The data is located twice, by RVA here and by file offset in the next field; both must
        // lead to kDebugDataAt.
        r.Put32(e + 20, kRdataRva + kDebugDataAt);
        r.Put32(e + 24, b.SectionFileOffset(1) + kDebugDataAt);
        r.Put32(kDebugDataAt, *c.exDllCharacteristics);
        b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_DEBUG, kRdataRva + kDebugDirectoryAt, 28);
    }
    // Entries of 13 bytes, each padded to the next 8-byte boundary.
    for (uint16_t type : c.certificateTypes) b.overlay.U32(13).U16(0x200).U16(type).Zeros(5).Align(8);
    if (c.relocations) {
        // One block of one IMAGE_REL_BASED_ABSOLUTE entry and its padding.
        b.AddSection(".reloc", kRelocRva, 0x42000040).content.U32(0x1000).U32(12).U16(0).U16(0);
        // 12 bytes is the whole block: an 8-byte header and two 2-byte entries.
        b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_BASERELOC, kRelocRva, 12);
    }
    if (!c.certificateTypes.empty()) {
        // The security directory holds a file offset, not an RVA, so it takes OverlayOffset, asked
        // for once the last section has been added. Two certificates give a size of 2 * 16 = 32,
        // as each 13-byte entry is padded to 16.
        b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY, b.OverlayOffset(),
                           static_cast<uint32_t>(b.overlay.size()));
    }
    Bytes file = b.Build();
    // Cutting comes after Build, so the headers that remain still describe the full image and
    // point past the new end.
    switch (c.cut) {
        case Cut::kNone:
            break;
        case Cut::kInsideLoadConfig:
            // Keeps Size and the four bytes after it; the cookie and GuardFlags lie further on in
            // both widths.
            file.Truncate(b.SectionFileOffset(1) + kLoadConfigAt + 8);
            break;
        case Cut::kBeforeLoadConfig:
            file.Truncate(b.SectionFileOffset(1));
            break;
        case Cut::kInsideSectionTable:
            // A section header is 40 bytes long, so this ends the file halfway through the second
            // one.
            file.Truncate(b.SectionHeaderOffset(1) + 20);
            break;
    }
    return file;
}

// A signed image of tests/data/authenticode as signed, changed or cut.
enum class Change { kNone, kCodeByte, kCutInsideSignature };

struct SignedCase {
    const char* what;
    const char* file;
    // Must match the file itself: it selects both the header layout used for cutting and the width
    // Summary reads with.
    bool pe32plus;
    Change change;
};

// The digest test takes rows 0 to 2 by index and expects their present file and change, so append
// new rows at the end.
const SignedCase kSignedCases[] = {
    {"signed PE32+ as signed", "signed-sha256-pe64.exe", true, Change::kNone},
    {"signed PE32+ with a byte of its code changed", "signed-sha256-pe64.exe", true,
     Change::kCodeByte},
    {"signed PE32 with a nested signature, a byte of its code changed",
     "signed-nested-pe32.exe", false, Change::kCodeByte},
    {"signed PE32+ cut inside its signature", "signed-sha256-pe64.exe", true,
     Change::kCutInsideSignature},
};

// The certificate table's file offset, and where the first section's raw data starts.
uint32_t CertificateTableOffset(const Bytes& file, bool pe32plus) {
    ByteView v(file.span().data(), file.size());
    uint32_t lfanew = v.At<IMAGE_DOS_HEADER>(0)->e_lfanew;
    // The directories start after the 4-byte signature, the 20-byte file header and 112 (PE32+) or
    // 96 (PE32) bytes of optional header: 136 or 120. The security entry has index 4, so it lies
    // 32 bytes further, at 168 or 152.
    return v.At<IMAGE_DATA_DIRECTORY>(lfanew + (pe32plus ? 136 : 120) +
                                      8 * IMAGE_DIRECTORY_ENTRY_SECURITY)
        ->VirtualAddress;
}
uint32_t FirstSectionData(const Bytes& file) {
    ByteView v(file.span().data(), file.size());
    uint32_t lfanew = v.At<IMAGE_DOS_HEADER>(0)->e_lfanew;
    const auto* fh = v.At<IMAGE_FILE_HEADER>(lfanew + 4);
    // Skips the signature and file header (4 + 20), then the optional header by its recorded size,
    // which is why this needs no width flag.
    return v.At<IMAGE_SECTION_HEADER>(lfanew + 24 + fh->SizeOfOptionalHeader)->PointerToRawData;
}

Bytes SignedImage(const SignedCase& c) {
    Bytes file;
    file.Append(ReadSourceBytes(std::string("tests/data/authenticode/") + c.file));
    switch (c.change) {
        case Change::kNone:
            break;
        case Change::kCodeByte:
            // XOR with a non-zero value changes the byte whatever it was. The byte is in hashed
            // section data, so the signature stays intact but its digest no longer matches.
            file[FirstSectionData(file) + 0x40] ^= 0x5A;
            break;
        case Change::kCutInsideSignature:
            // Leaves the first 0x100 bytes of the certificate table, so the directory entry still
            // locates a table whose contents run past the end.
            file.Truncate(CertificateTableOffset(file, c.pe32plus) + 0x100);
            break;
    }
    return file;
}

// W must be the image's real width. No options are set here, so the printer runs under those the
// caller has in force.
template <class W>
std::string Summary(const Bytes& file) {
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintSecuritySummary(report, image);
    });
}

TEST(SecuritySummary, EachFeatureFromTheStructureThatRecordsIt) {
    std::string all;
    for (const SummaryCase& c : kCases) {
        Bytes file = Build(c);
        all += std::string("== ") + c.what + "\n";
        all += c.pe32plus ? Summary<Pe64>(file) : Summary<Pe32>(file);
    }
    for (const SignedCase& c : kSignedCases) {
        Bytes file = SignedImage(c);
        // Stops the test before the golden comparison if the test data came back empty or far too
        // short.
        ASSERT_GT(file.size(), 0x1000u) << c.file;
        all += std::string("== ") + c.what + "\n";
        all += c.pe32plus ? Summary<Pe64>(file) : Summary<Pe32>(file);
    }
    ExpectGolden(all, "image/security_summary.txt");
}

// The summary and the signature block of one image agree, and the image is hashed once per
// digest algorithm in the whole report: the block takes over the summary's digests, and
// both take the SHA-256 one from the triage facts. Those of another image never reach it.
TEST(SecuritySummary, SummaryAndSignatureBlocksHashTheImageOncePerAlgorithm) {
    struct Case {
        const SignedCase& image;
        // Also compared with the number of "Digest check:" lines, so a row here needs an image
        // whose signatures each use a different algorithm.
        uint64_t algorithms;  // of its signatures, nested ones included
        const char* summary;
        const char* check;
    };
    const SignedCase twoNested{"", "signed-two-nested-pe64.exe", true, Change::kNone};
    const Case cases[] = {
        {twoNested, 3, "yes, digest OK", "OK"},
        {kSignedCases[1], 1, "yes, digest check failed", "Failed"},
        {kSignedCases[2], 2, "yes, digest check failed", "Failed"},
    };
    OptionsRecord o;
    o.modern = 1;
    // Lives to the end of the test, so the separate summary and listing after the loop run with
    // --modern too.
    ScopedOptions scoped(o);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.file);
        Bytes file = SignedImage(c.image);
        // The counter is a running total, so only the difference across the dump says how often
        // this image was hashed.
        uint64_t before = ImageDigests::ComputedSoFar();
        std::string report = DumpToString(file);
        EXPECT_EQ(ImageDigests::ComputedSoFar() - before, c.algorithms);
        EXPECT_NE(report.find(std::string("  Authenticode signature:       ") + c.summary + "\n"),
                  std::string::npos)
            << report;
        // Every signature's check says the same.
        size_t checks = 0;
        for (size_t at = report.find("Digest check:"); at != std::string::npos;
             at = report.find("Digest check:", at + 1)) {
            ++checks;
            // The value starts 28 characters after the label's start: 13 for "Digest check:" and
            // 15 spaces. Comparing the newline as well rejects a longer value that merely begins
            // with the expected one.
            EXPECT_EQ(report.compare(at + 28, std::strlen(c.check) + 1, std::string(c.check) + "\n"),
                      0);
        }
        // Without this count the loop would pass on a report that has no check lines.
        EXPECT_EQ(checks, c.algorithms);
    }

    // A summary of the changed image, then the listing of the image as signed: digests
    // belong to one image, so the listing hashes its own file.
    Bytes changed = SignedImage(kSignedCases[1]);
    Bytes intact = SignedImage(kSignedCases[0]);
    EXPECT_NE(Summary<Pe64>(changed).find("yes, digest check failed"), std::string::npos);
    // Read after the changed image's summary, so that its hashing is not counted against the
    // listing.
    uint64_t before = ImageDigests::ComputedSoFar();
    std::string listing = CaptureBlock<Pe64>(intact, [](const auto& image) {
        TextReport report;
        PrintCertificates(report, image);
    });
    // Digests carried over from the changed image would give 0 here and a failed check below; both
    // images come from one file and differ in a single byte.
    EXPECT_EQ(ImageDigests::ComputedSoFar() - before, 1u);
    EXPECT_NE(listing.find("Digest check:               OK\n"), std::string::npos) << listing;
}

TEST(SecuritySummary, FollowsTheLoadConfigurationOnlyWithModern) {
    // This row has to remain a PE32 image with a load configuration: the test looks for that block
    // and captures the summary as Pe32.
    Bytes file = Build(kCases[2]);
    std::string classic = DumpToString(file);
    EXPECT_EQ(classic.find("Security features:"), std::string::npos);
    OptionsRecord o;
    o.modern = 1;
    ScopedOptions scoped(o);
    std::string modern = DumpToString(file);
    size_t loadConfig = modern.find("Image Load Configuration Directory:\n");
    size_t summary = modern.find("\n\nSecurity features:\n");
    // An assertion, because the position found for the summary is used for arithmetic below and
    // npos would make it meaningless.
    ASSERT_NE(loadConfig, std::string::npos);
    ASSERT_NE(summary, std::string::npos);
    EXPECT_LT(loadConfig, summary);
    // Takes the block from its heading through its closing blank line. With the match at 100 and
    // the next "\n\n" at 400, it starts at 102 and runs for 300 characters to 402, both newlines
    // included. The block itself must therefore contain no blank line.
    EXPECT_EQ(modern.substr(summary + 2, modern.find("\n\n", summary + 2) - summary),
              CaptureBlock<Pe32>(file, [](const auto& i) {
                  TextReport report;
                  PrintSecuritySummary(report, i);
              }));
}

}  // namespace
}  // namespace tarsel::test
