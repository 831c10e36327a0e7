// JSON goldens through the JSON renderer and the golden comparison of the text reports.
#include "support/json_golden.h"

#include <gtest/gtest.h>

#include "driver/file_report.h"
#include "report/json_report.h"
#include "report/output_buffer.h"
#include "support/fixture_export.h"
#include "support/golden.h"
#include "support/json_check.h"
#include "support/json_syntax.h"

namespace tarsel::test {

// Renders a report into a string through the global output sink, and checks such a line in stages:
// shape, strict syntax, schema, then the re-indented golden.
std::string DumpToJson(std::span<const uint8_t> bytes) {
    ExportFixture(bytes);
    StringSink sink;
    SetOutputSink(&sink);
    {
        JsonReport json;
        json.BeginFile();
        DumpFileContents(json, ByteView(bytes.data(), bytes.size()));
        json.EndFile();
    }
    SetOutputSink(nullptr);
    return sink.text;
}

void ExpectJsonGolden(const std::string& line, const std::string& name) {
    // Stops here on empty text, for which size() - 1 below would wrap around.
    ASSERT_FALSE(line.empty());
    // The first newline must also be the last character, which rules out both a missing and an
    // extra one.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "not one line";
    EXPECT_EQ(JsonLinesError(line), "");
    EXPECT_EQ(JsonProblems(line, "doc/tarsel-report.schema.json"), "");
    ExpectGolden(JsonPretty(line), "json/" + name);
}

}  // namespace tarsel::test
