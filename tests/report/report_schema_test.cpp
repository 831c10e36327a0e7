// The published schema of the JSON documents and the keys the dumpers report: every key a
// dumper can report is named in doc/tarsel-report.schema.json, and every key the schema
// names is one that the sources write, so that neither can change without the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/golden.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> SchemaNames() {
    std::string out = CommandOutput(std::string("/usr/bin/python3 '") + TARSEL_SOURCE_DIR +
                                    "/tests/support/json_check.py' --names '" + TARSEL_SOURCE_DIR +
                                    "/doc/tarsel-report.schema.json'");
    std::set<std::string> names;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) names.insert(line);
    return names;
}

TEST(ReportSchema, NamesEveryKeyTheDumpersReport) {
    std::set<std::string> schema = SchemaNames();
    ASSERT_GT(schema.size(), 300u) << "the schema could not be read";
    // Keys in report calls, and in the tables of fields that feed them: {"Label:", "key"},
    // {"key", "label", value}, Line(out, "key", ...), {ClrLineKind::..., "key"}, the lists of
    // decoded resources, the dialog fields' ordinal and text keys.
    const std::regex patterns[] = {
        std::regex(R"re((?:Block|List|Datum|Field|LabelField)\("([a-z0-9_]+)")re"),
        std::regex(R"re(\{"[^"]*:", "([a-z0-9_]+)")re"),
        std::regex(R"re(\{"([a-z0-9_]+)", "[^"]*")re"),
        std::regex(R"re((?:Line|VersionLine|VersionField|NamedField)\(out, (?:in, )?"([a-z0-9_]+)"(?:, "([a-z0-9_]+)")?)re"),
        std::regex(R"re(ClrLineKind::\w+, "([a-z0-9_]+)")re"),
        std::regex(R"re(\{k\w+Type, "([a-z0-9_]+)")re"),
        std::regex(R"re("[a-z]+", "([a-z]+_ordinal)", "([a-z]+_utf16)")re"),
    };
    std::set<std::string> reported;
    std::set<std::string> literals;  // every string literal that could be a key
    const std::regex literal(R"re(\\?"([a-z][a-z0-9_]*)\\?")re");
    for (const auto& e : fs::recursive_directory_iterator(fs::path(TARSEL_SOURCE_DIR) / "src")) {
        std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);) {
            for (const auto& p : patterns) {
                for (std::sregex_iterator m(line.begin(), line.end(), p), end; m != end; ++m) {
                    for (size_t g = 1; g < m->size(); ++g) {
                        if ((*m)[g].matched) reported.insert((*m)[g].str());
                    }
                }
            }
            for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m) {
                literals.insert((*m)[1].str());
            }
        }
    }
    ASSERT_GT(reported.size(), 300u);
    for (const auto& key : reported) EXPECT_TRUE(schema.count(key)) << "not in the schema: " << key;
    for (const auto& key : schema) {
        EXPECT_TRUE(literals.count(key)) << "the schema names a key no source writes: " << key;
    }
}

}  // namespace
}  // namespace tarsel::test
