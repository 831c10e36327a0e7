// Damaged objects of today's kinds dumped with --modern: ARM64, ARMv7 and bigobj objects,
// short import members and an import library. Besides the damages of the light parse (which
// does not know the anonymous header, so gives those files truncations only), every 32-bit
// word of each file's first 512 bytes is set to 0xFFFFFFFF and 0x7FFFFFFF in turn: counts,
// offsets and sizes of the headers, section table and first records.
#include <gtest/gtest.h>

#include <cstdio>

#include "hostile/damage.h"
#include "hostile/hostile_inputs.h"
#include "hostile/sample_inputs.h"
#include "hostile/tool_runner.h"
#include "support/golden.h"
#include "support/object_builder.h"

namespace tarsel::test {
namespace {

std::vector<NamedInput> TodaysObjects() {
    std::vector<NamedInput> inputs;
    for (const char* file :
         {"tests/data/coff/mingw-x64-bigobj.o", "tests/data/coff/clang-arm64.obj",
          "tests/data/coff/clang-armv7.obj", "tests/data/coff/llvmlib-arm64.lib",
          "tests/data/mingw/mingw-x64-symbols.exe"}) {
        inputs.push_back({file, ReadSourceBytes(file)});
    }
    ShortImportMember member;
    member.symbol = "_Z9open_filePKc";
    member.dll = "files.dll";
    inputs.push_back({"short import member", member.Build().vec()});
    ArchiveBuilder library;
    library.AddMember("files.dll/", member.Build());
    inputs.push_back({"archive of a short import member", library.Build().vec()});
    return inputs;
}

TEST(DamagedFiles, TodaysObjectsWithModern) {
    std::vector<HostileCase> cases;
    std::vector<NamedInput> inputs = TodaysObjects();
    for (const auto& input : inputs) {
        ASSERT_GT(input.bytes.size(), 20u) << input.name;
        std::vector<Damage> damages = EvenSample(DamagesOf(input.bytes), 300);
        for (uint64_t at = 0; at + 4 <= std::min<size_t>(input.bytes.size(), 512); at += 4) {
            for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
                Damage d;
                d.label = "word at " + std::to_string(at) + " = " + std::to_string(value);
                d.keep = input.bytes.size();
                d.patchOffset = at;
                d.patch = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                           uint8_t(value >> 24)};
                damages.push_back(d);
            }
        }
        for (auto& d : damages) {
            cases.push_back(
                {input.name + ", " + d.label, [&input, d] { return Apply(d, input.bytes); }});
        }
    }
    std::printf("%zu damaged inputs from %zu files\n", cases.size(), inputs.size());
    std::vector<Finding> findings = RunBothWays(cases, {"--modern -A", "--modern"});
    EXPECT_TRUE(findings.empty()) << findings.size() << " damaged files ended badly:\n"
                                  << Describe(findings);
}

}  // namespace
}  // namespace tarsel::test
