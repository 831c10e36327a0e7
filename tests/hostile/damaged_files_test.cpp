// Damaged copies of every real fixture and of the sample inputs, each run through the tool
// and dumped in process from the heap: every run must end normally, silently on standard
// error, with a report of bounded size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hostile/damage.h"
#include "hostile/hostile_inputs.h"
#include "hostile/sample_inputs.h"
#include "hostile/tool_runner.h"
#include "support/fixture_export.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

// Damages tried per input; TARSEL_HOSTILE_ALL=1 tries them all (a longer local run).
size_t DamagesPerInput() {
    const char* all = std::getenv("TARSEL_HOSTILE_ALL");
    return all && std::string(all) == "1" ? SIZE_MAX : 500;
}

std::vector<Finding> DamageAndRun(const std::vector<NamedInput>& inputs) {
    std::vector<HostileCase> cases;
    for (const auto& input : inputs) {
        ExportFixture(input.bytes);  // a fuzzing seed, when seeds are being collected
        for (auto& d : EvenSample(DamagesOf(input.bytes), DamagesPerInput())) {
            cases.push_back({input.name + ", " + d.label,
                             [&input, d] { return Apply(d, input.bytes); }});
        }
    }
    std::printf("%zu damaged inputs from %zu files\n", cases.size(), inputs.size());
    return RunBothWays(cases);
}

TEST(DamagedFiles, RealFixtures) {
    std::vector<NamedInput> inputs = RealFixtures();
    ASSERT_FALSE(inputs.empty()) << "no image, object or archive under tests/data";
    std::vector<Finding> findings = DamageAndRun(inputs);
    EXPECT_TRUE(findings.empty()) << findings.size() << " damaged files ended badly:\n"
                                  << Describe(findings);
}

// The signed fixtures under --modern, with their signatures damaged too: cut at every 64
// bytes and with one byte in every 61 set to 0xFF or 0x00, besides the usual damages.
TEST(DamagedFiles, SignedFixturesUnderModern) {
    std::vector<NamedInput> inputs;
    for (auto& input : RealFixtures()) {
        if (input.name.find("authenticode/") != std::string::npos ||
            input.name.find(".efi.signed") != std::string::npos) {
            inputs.push_back(std::move(input));
        }
    }
    ASSERT_GE(inputs.size(), 4u) << "the signed images under tests/data are missing";
    std::vector<HostileCase> cases;
    for (const auto& input : inputs) {
        const std::vector<uint8_t>& bytes = input.bytes;
        for (auto& d : EvenSample(DamagesOf(bytes), 100)) {
            cases.push_back({input.name + ", " + d.label,
                             [&input, d] { return Apply(d, input.bytes); }});
        }
        // The certificate table, found as the tool finds it.
        uint32_t lfanew = 0;
        std::memcpy(&lfanew, &bytes[0x3C], 4);
        bool plus = bytes[lfanew + 24] == 0x0B && bytes[lfanew + 25] == 0x02;
        size_t dir = lfanew + (plus ? 136 : 120) + 8 * 4;
        uint32_t table = 0;
        std::memcpy(&table, &bytes[dir], 4);
        // Every damage is kept to the first entry, so that shim's second one is reached
        // undamaged.
        uint32_t first = 0;
        std::memcpy(&first, &bytes[table], 4);
        for (uint32_t at = 8; at < first; at += 64) {
            cases.push_back({input.name + ", signature cut at " + std::to_string(at),
                             [&input, table, at] {
                                 return std::vector<uint8_t>(input.bytes.begin(),
                                                             input.bytes.begin() + table + at);
                             }});
        }
        for (uint32_t at = 8; at < first; at += 61) {
            uint8_t v = (at / 61) % 2 ? 0xFF : 0x00;
            cases.push_back({input.name + ", signature byte " + std::to_string(at) + " = " +
                                 std::to_string(v),
                             [&input, table, at, v] {
                                 std::vector<uint8_t> b = input.bytes;
                                 b[table + at] = v;
                                 return b;
                             }});
        }
    }
    std::printf("%zu damaged signed inputs\n", cases.size());
    std::vector<Finding> findings = RunBothWays(cases, {"--modern"});
    EXPECT_TRUE(findings.empty()) << findings.size() << " damaged signed files ended badly:\n"
                                   << Describe(findings);
}

// The managed fixtures and sample images under --modern -S, which reads their metadata:
// the usual damages (the light parse finds the metadata root, its stream headers and the
// row counts), and one byte in every 7 of the metadata set to 0xFF or 0x00.
TEST(DamagedFiles, ManagedInputsUnderModern) {
    std::vector<NamedInput> inputs;
    for (auto& input : RealFixtures()) {
        if (input.name.find("data/dotnet/") != std::string::npos) inputs.push_back(std::move(input));
    }
    ASSERT_GE(inputs.size(), 2u) << "the assemblies under tests/data/dotnet are missing";
    for (auto& input : SampleFixtures()) {
        if (input.name.find("managed") != std::string::npos) inputs.push_back(std::move(input));
    }
    std::vector<HostileCase> cases;
    for (const auto& input : inputs) {
        for (auto& d : EvenSample(DamagesOf(input.bytes), 300)) {
            cases.push_back({input.name + ", " + d.label,
                             [&input, d] { return Apply(d, input.bytes); }});
        }
        // The metadata, found by its signature.
        const std::vector<uint8_t>& bytes = input.bytes;
        static const uint8_t kSignature[] = {'B', 'S', 'J', 'B'};
        auto at = std::search(bytes.begin(), bytes.end(), std::begin(kSignature),
                              std::end(kSignature));
        ASSERT_NE(at, bytes.end()) << input.name;
        size_t start = static_cast<size_t>(at - bytes.begin());
        size_t end = std::min(bytes.size(), start + 0x600);
        for (size_t i = start + 4; i < end; i += 7) {
            uint8_t v = (i / 7) % 2 ? 0xFF : 0x00;
            cases.push_back({input.name + ", metadata byte " + std::to_string(i - start) + " = " +
                                 std::to_string(v),
                             [&input, i, v] {
                                 std::vector<uint8_t> b = input.bytes;
                                 b[i] = v;
                                 return b;
                             }});
        }
    }
    std::printf("%zu damaged managed inputs\n", cases.size());
    std::vector<Finding> findings = RunBothWays(cases, {"--modern -S", "-A --modern"});
    EXPECT_TRUE(findings.empty()) << findings.size() << " damaged managed files ended badly:\n"
                                   << Describe(findings);
}

TEST(DamagedFiles, SampleInputs) {
    std::vector<Finding> findings = DamageAndRun(SampleFixtures());
    EXPECT_TRUE(findings.empty()) << findings.size() << " damaged files ended badly:\n"
                                  << Describe(findings);
}

// The light parse reaches the structures it is meant to damage; a parse that lost its
// way would quietly leave only truncations.
TEST(DamagedFiles, DamageReachesTheTables) {
    struct Case {
        std::string input;
        std::vector<uint8_t> bytes;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"PE32+ image",
         ImageWithTables(true).vec(),
         {"e_lfanew = 0xFFFFFFFF", "NumberOfSections = 0xFFFF", "SizeOfOptionalHeader = 0x0",
          "NumberOfRvaAndSizes = 0x7FFFFFFF", "DataDirectory[1].VirtualAddress = 0xFFFFFFFF",
          "DataDirectory[4].Size = 0x0", "section[3].PointerToRawData = 0x7FFFFFFF",
          "import[0].OriginalFirstThunk = 0x0", "export.NumberOfNames = 0xFFFFFFFF",
          "resource.NumberOfIdEntries = 0xFFFF", "debug[0].PointerToRawData = 0xFFFFFFFF",
          "relocation block.SizeOfBlock = 0x0", "certificate.dwLength = 0x7FFFFFFF",
          "truncated to 0x200 bytes"}},
        {"archive",
         ArchiveWithMembers().vec(),
         {"member[0].first linker symbol count = 0xFFFFFFFF",
          "member[1].second linker member count = 0x7FFFFFFF",
          "member[1].second linker symbol count = 0x0", "member[2].Size = 0x7FFFFFFF",
          "member[3].NumberOfSymbols = 0xFFFFFFFF", "member[4].section[0].PointerToRawData = 0x0",
          "member[5].Size = 0x0"}},
        {"object",
         ObjectWithSymbols(0x8664).vec(),
         {"PointerToSymbolTable = 0xFFFFFFFF", "section[0].NumberOfRelocations = 0xFFFF",
          "section[0].PointerToLinenumbers = 0x7FFFFFFF", "string table size = 0x0"}},
        {"debug file",
         SeparateDebugFile().vec(),
         {"NumberOfSections = 0xFFFFFFFF", "DebugDirectorySize = 0x7FFFFFFF",
          "debug[0].coff.LvaToFirstSymbol = 0xFFFFFFFF", "debug[1].codeview offset = 0xFFFFFFFF"}},
        {"resource fixture",
         ReadSourceBytes("tests/data/resources/mingw-x64-modern.exe"),
         {"resource 16/1.Size = 0xFFFFFFFF", "resource 16/1.version.block[0].wLength = 0xFFFF",
          "resource 16/1.version.block[0].block[0].block[0].wLength = 0x0",
          "resource 16/1.version.block[0].block[1].block[0].wValueLength = 0x7FFF",
          "resource 24/2.manifest.first bytes = 0x0",
          "resource 11/1.messages.NumberOfBlocks = 0xFFFFFFFF",
          "resource 11/2.messages.block[1].OffsetToEntries = 0x7FFFFFFF",
          "resource 11/1.messages.block[0].entry[1].Length = 0x0",
          "resource 5/300.dialog.controls = 0xFFFF", "resource 4/102.menu.offset = 0x7FFF",
          "resource 14/1.group.idCount = 0xFFFF"}},
        {"managed image",
         ManagedImageWithMetadata().vec(),
         {"clr.EntryPointToken = 0xFFFFFFFF", "metadata.Length = 0x7FFFFFFF",
          "metadata.Streams = 0xFFFF", "stream[0].Offset = 0xFFFFFFFF", "stream[4].Size = 0x0",
          "tables.Valid low = 0xFFFFFFFF", "tables.Rows[2] = 0x7FFFFFFF",
          "tables.Rows[7] = 0x0"}},
    };
    for (const auto& c : cases) {
        std::vector<Damage> damages = DamagesOf(c.bytes);
        for (const auto& wanted : c.labels) {
            bool found = std::any_of(damages.begin(), damages.end(), [&](const Damage& d) {
                return d.label.rfind(wanted, 0) == 0;
            });
            EXPECT_TRUE(found) << c.input << ": no damage \"" << wanted << "\"";
        }
    }
}

}  // namespace
}  // namespace tarsel::test
