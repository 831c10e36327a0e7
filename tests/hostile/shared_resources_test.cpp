// Resource trees whose directories are shared many times over, under --modern: a few
// hundred bytes can title millions of decoded resources, each with a long name. The titles'
// names are charged to the names budget of the listing (eight times the file plus 64 KiB),
// which ends with its note once that is spent, and the family passes the damaged-file checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

#include "hostile/sample_inputs.h"
#include "hostile/tool_runner.h"
#include "support/fixture_export.h"
#include "support/golden.h"

namespace tarsel::test {
namespace {

struct SharedCase {
    uint32_t types, names, languages;
    uint16_t nameUnits;
};

const SharedCase kShared[] = {
    {8, 64, 64, 127},   // many of every kind
    {64, 16, 16, 127},  // many type entries
    {1, 1024, 1, 127},  // one version resource under many names
    {2, 8, 1024, 40},   // many languages
};

constexpr const char* kStop = "[stopped: more resource data than the file holds]";

// The bytes that the titles of decoded resources print inside their parentheses (the name
// and language), and how many titles there are.
std::pair<uint64_t, uint64_t> TitleLines(const std::string& report) {
    static const std::regex title(
        "^ *(Version Information|Manifest|Menu|Dialog|Accelerators|Message Table|Icon Group|"
        "Cursor Group) \\((.*)\\):$");
    std::istringstream lines(report);
    uint64_t bytes = 0, count = 0;
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, match, title)) continue;
        bytes += match[2].length();
        ++count;
    }
    return {bytes, count};
}

std::string Label(const SharedCase& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%u types x %u names x %u languages, names of %u units",
                  c.types, c.names, c.languages, c.nameUnits);
    return text;
}

TEST(SharedResourceDirectories, TitlesStayWithinTheNamesBound) {
    for (const SharedCase& c : kShared) {
        Bytes image = SharedResourceDirectoryImage(c.types, c.names, c.languages, c.nameUnits);
        ExportFixture(image.span());  // a fuzzing seed, when seeds are being collected
        TempFile file(image.span());
        const uint64_t bound = 8 * image.size() + 65536;
        for (std::vector<std::string> args : {std::vector<std::string>{"--modern"},
                                              {"-R", "--modern"}}) {
            SCOPED_TRACE(Label(c) + (args.size() > 1 ? ", -R --modern" : ", --modern"));
            args.push_back(file.path());
            RunResult r = RunTarsel(args);
            EXPECT_EQ(r.status, 0);
            auto [bytes, count] = TitleLines(r.out);
            EXPECT_GT(count, 0u);
            EXPECT_LE(bytes, bound) << count << " titles";
            EXPECT_NE(r.out.find(kStop), std::string::npos);
        }
    }
}

// A tree of the same shape, small enough for the names budget: every resource gets its
// title, and the only note is the tree's own (the shared directories read more than the
// resource data holds).
TEST(SharedResourceDirectories, SmallTreeTitlesEveryResource) {
    Bytes image = SharedResourceDirectoryImage(8, 2, 3, 8);
    ExportFixture(image.span());
    TempFile file(image.span());
    // Version information and manifest follow the tree; -R adds the other six kinds.
    const std::pair<std::vector<std::string>, uint64_t> runs[] = {
        {{"--modern"}, 2 * 2 * 3}, {{"-R", "--modern"}, 8 * 2 * 3}};
    for (auto [args, titles] : runs) {
        args.push_back(file.path());
        RunResult r = RunTarsel(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(TitleLines(r.out).second, titles) << r.out;
        size_t note = r.out.find(kStop);
        EXPECT_NE(note, std::string::npos);
        EXPECT_EQ(r.out.find(kStop, note + 1), std::string::npos);
        if (args.size() > 2) {
            EXPECT_NE(r.out.find("  Menu (\\x01NN\\x01NN\\x01N, language 040B):\n"),
                      std::string::npos);
        }
    }
}

TEST(SharedResourceDirectories, PassTheDamagedFileChecks) {
    std::vector<HostileCase> cases;
    for (const SharedCase& c : kShared) {
        cases.push_back({Label(c), [c] {
                             return SharedResourceDirectoryImage(c.types, c.names, c.languages,
                                                                 c.nameUnits)
                                 .vec();
                         }});
    }
    std::vector<Finding> findings =
        RunBothWays(cases, {"--modern", "-R --modern", "--json -R --modern"});
    EXPECT_TRUE(findings.empty()) << Describe(findings);
}

}  // namespace
}  // namespace tarsel::test
