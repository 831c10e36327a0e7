// The JSON renderer on its own: what each kind of value and scope becomes, and that no
// sequence of report calls can make it write something that is not JSON.
#include "report/json_report.h"

#include <gtest/gtest.h>

#include <string>

#include "report/output_buffer.h"
#include "support/json_check.h"

namespace tarsel::test {
namespace {

constexpr NamedValue kBits[] = {{0x0002, "EXECUTABLE_IMAGE"}, {0x2000, "DLL"}};

template <class F>
std::string Render(F walk) {
    StringSink sink;
    SetOutputSink(&sink);
    JsonReport json;
    json.BeginFile();
    walk(json);
    json.EndFile();
    SetOutputSink(nullptr);
    return sink.text;
}

TEST(JsonReport, ValuesScopesAndNotes) {
    std::string out = Render([](Report& r) {
        {
            auto file = r.Block("file");
            r.Datum("path", Value::FileText("a.dll"));
            r.Datum("size", Value::Uint(18446744073709551615ull));
        }
        r.Datum("kind", Value::Text("image"));
        r.Text("layout is not data %d\n", 1);
        auto header = r.Block("file_header");
        r.LabelField("machine", Value::Enum(0x8664, "x64"), "Machine:", "%04X (%s)\n", 0x8664,
                     "x64");
        r.Field("characteristics", Value::Flags(0x2022, kBits), "%04X\n", 0x2022);
        r.Datum("time_date_stamp", Value::Stamp(1671044785));
        r.Datum("unknown_stamp", Value::Stamp(int64_t{1} << 60));
        r.Datum("delta", Value::Int(-5));
        r.Datum("signed", Value::Bool(true));
        r.Datum("none", Value::None());
        uint8_t digest[3] = {0x00, 0xAB, 0xFF};
        r.Datum("digest", Value::Bytes(digest, sizeof digest));
        auto sections = r.List("sections");
        {
            auto item = r.Item();
            r.Datum("name", Value::FileText(".text"));
            r.Truncated(4);
        }
        r.Note(NoteKind::Stopped, 2, "menu nesting too deep");
        r.Note(NoteKind::NotEntered, 2, "directory loop or nesting too deep");
    });
    EXPECT_EQ(out,
              "{\"schema\":\"tarsel-report/1\",\"file\":{\"path\":\"a.dll\","
              "\"size\":18446744073709551615},\"kind\":\"image\",\"file_header\":{"
              "\"machine\":{\"value\":34404,\"name\":\"x64\"},"
              "\"characteristics\":{\"value\":8226,\"names\":[\"EXECUTABLE_IMAGE\",\"DLL\"],"
              "\"unnamed\":[32]},"
              "\"time_date_stamp\":{\"value\":1671044785,\"utc\":\"2022-12-14T19:06:25Z\"},"
              "\"unknown_stamp\":{\"value\":1152921504606846976,\"utc\":null},"
              "\"delta\":-5,\"signed\":true,\"none\":null,\"digest\":\"00abff\","
              "\"sections\":[{\"name\":\".text\"}]},\"complete\":false,\"notes\":["
              "{\"code\":\"truncated\",\"path\":\"file_header.sections[0]\","
              "\"text\":\"[truncated: past end of file]\"},"
              "{\"code\":\"stopped\",\"path\":\"file_header.sections\","
              "\"text\":\"[stopped: menu nesting too deep]\"},"
              "{\"code\":\"not_entered\",\"path\":\"file_header.sections\","
              "\"text\":\"[not entered: directory loop or nesting too deep]\"}]}\n");
    EXPECT_EQ(JsonProblems(out), "");
}

// Text from the file: UTF-8 as it is, JSON escapes for controls, U+FFFD for bytes outside
// UTF-8 with the raw bytes beside it.
TEST(JsonReport, TextFromTheFile) {
    struct Case {
        std::string raw;
        std::string json;
    } cases[] = {
        {"plain", "\"name\":\"plain\""},
        {"caf\xC3\xA9", "\"name\":\"caf\xC3\xA9\""},
        {std::string("a\0b\x1B\"\\\x7F", 7), "\"name\":\"a\\u0000b\\u001b\\\"\\\\\\u007f\""},
        {"C1 \xC2\x9B\xC2\x85 kept \xC2\xA0", "\"name\":\"C1 \\u009b\\u0085 kept \xC2\xA0\""},
        {"L\xE9gal\xFF", "\"name\":\"L\xEF\xBF\xBDgal\xEF\xBF\xBD\",\"name_hex\":\"4ce967616cff\""},
        {"\xE2\x82", "\"name\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"name_hex\":\"e282\""},
    };
    for (const auto& c : cases) {
        std::string out = Render([&](Report& r) { r.Datum("name", Value::FileText(c.raw)); });
        EXPECT_NE(out.find("," + c.json + ","), std::string::npos) << out;
        EXPECT_EQ(JsonProblems(out), "") << out;
    }
}

// Walks that a dumper should never make still give valid JSON: scopes left open, a key
// twice in one scope, keyed values and blocks straight in a list, an item outside a list,
// closes without opens.
TEST(JsonReport, AnyCallSequenceStaysJson) {
    std::string out = Render([](Report& r) {
        r.Datum("kind", Value::Text("a"));
        r.Datum("kind", Value::Text("b"));
        auto list = r.List("rows");
        r.Datum("stray", Value::Uint(1));
        auto block = r.Block("inner");
        r.Datum("x", Value::Uint(2));
        block.Close();
        auto item = r.Item();
        auto deeper = r.List("deeper");
        auto open = r.Block("left_open");
        (void)r.Item();
        (void)list;
        (void)item;
        (void)deeper;
        (void)open;
    });
    EXPECT_EQ(JsonProblems(out), "") << out;
    EXPECT_NE(out.find("\"kind\":\"a\",\"kind_2\":\"b\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"rows\":[{\"stray\":1},{\"inner\":{\"x\":2}},{\"deeper\":["),
              std::string::npos)
        << out;

    // An EndFile too many, and nothing at all between BeginFile and EndFile.
    StringSink sink;
    SetOutputSink(&sink);
    JsonReport json;
    json.BeginFile();
    json.EndFile();
    json.EndFile();
    json.BeginFile();
    json.EndFile();
    SetOutputSink(nullptr);
    EXPECT_EQ(sink.text,
              "{\"schema\":\"tarsel-report/1\",\"complete\":true,\"notes\":[]}\n"
              "{\"schema\":\"tarsel-report/1\",\"complete\":true,\"notes\":[]}\n");
    EXPECT_EQ(json.IncompleteNotes(), 0u);
}

// A large byte run is written in pieces, never held whole.
TEST(JsonReport, LargeBytesStream) {
    std::string data(300000, '\x5A');
    std::string out = Render([&](Report& r) { r.Datum("data", Value::Bytes(data.data(), data.size())); });
    EXPECT_EQ(out.size(), std::string("{\"schema\":\"tarsel-report/1\",\"data\":\"\"}").size() +
                              2 * data.size() + std::string(",\"complete\":true,\"notes\":[]\n").size());
    EXPECT_EQ(out.find_first_not_of("5a", out.find("\"data\":\"") + 8), out.find("\",\"complete"));
}

}  // namespace
}  // namespace tarsel::test
