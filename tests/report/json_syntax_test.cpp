// The strict JSON check that the tests and the fuzz target share, and the re-indenting of
// the JSON goldens.
#include "support/json_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace tarsel::test {
namespace {

// Pins down three helpers that work on JSON as text. JsonSyntaxError and JsonLinesError return an
// empty string for sound input and otherwise a message with the place of the fault, so the tests
// compare against "" to tell the two apart. JsonPretty is checked against a full expected layout
// and then by stripping that layout off again.
TEST(JsonSyntax, AcceptsJsonAndNothingElse) {
    const char* sound[] = {
        "{}", "[]", "0", "-0", "12.5e-3", "1E+2", "true", "null", "\"\"",
        "{\"a\":[1,{\"b\":null}],\"c\":\"x\"}", " { \"a\" : [ 1 , 2 ] } ",
        "\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\ud83d\\ude00\"",
        "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
        "{\"a\":{\"a\":1},\"b\":[{\"a\":1},{\"a\":2}]}",  // the same key in different objects
    };
    for (const char* text : sound) EXPECT_EQ(JsonSyntaxError(text), "") << text;

    // These need only some message, whatever its wording. They cover structure, number forms,
    // escapes, lone surrogates, malformed UTF-8 and repeated keys.
    const char* faulty[] = {
        "", "{", "[1,]", "{\"a\":1,}", "{\"a\" 1}", "{a:1}", "[1 2]", "{}{}", "01", "1.", ".5",
        "+1", "1e", "-", "NaN", "Infinity", "-Infinity", "nul", "True", "'a'", "\"abc",
        "\"a\tb\"", "\"\\x41\"", "\"\\u12\"", "\"\\ud800\"", "\"\\udc00\"", "\"\\ud800\\u0041\"",
        "\"\xFF\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"",
        "{\"a\":1,\"a\":2}", "[}", "{]", "]",
    };
    for (const char* text : faulty) EXPECT_NE(JsonSyntaxError(text), "") << text;
    // The explicit length of 7 keeps the text from ending at its NUL byte. The offset is that of
    // the string's opening quote, 1, not of the NUL at 3.
    EXPECT_EQ(JsonSyntaxError(std::string("[\"a\0b\"]", 7)), "offset 1: raw control character in a string");
    // Offset 7 is the opening quote of the second "k".
    EXPECT_EQ(JsonSyntaxError("{\"k\":1,\"k\":2}"), "offset 7: repeated key \"k\"");

    // Deep nesting needs no recursion.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(JsonSyntaxError(deep), "");
    // Without its first bracket the text has 99999 opening and 100000 closing ones, so the fault
    // shows only at the very end.
    EXPECT_NE(JsonSyntaxError(deep.substr(1)), "");
}

TEST(JsonSyntax, LinesEachHoldOneValue) {
    EXPECT_EQ(JsonLinesError("{}\n[1]\n"), "");
    // No lines at all is sound, whereas a line that is empty is not.
    EXPECT_EQ(JsonLinesError(""), "");
    EXPECT_EQ(JsonLinesError("{}\n[1]"), "the text does not end with a newline");
    // Offsets count from the start of the line, not of the whole text: 5 is the closing brace of
    // the second line.
    EXPECT_EQ(JsonLinesError("{}\n{\"a\":}\n"), "line 2: offset 5: a value expected");
    EXPECT_NE(JsonLinesError("{}\n\n"), "");  // an empty line is no document
}

// The pretty form keeps every token as written: taking out the whitespace outside strings
// gives the compact text back.
TEST(JsonSyntax, PrettyFormKeepsTheTokens) {
    // The path holds brackets, separators, an escaped quote and an escaped backslash, which must
    // not be taken for structure. The 120-character string is there to force a list onto several
    // lines that would otherwise fit on one.
    const std::string compact =
        "{\"schema\":\"tarsel-report/1\",\"file\":{\"path\":\"a b\\\"{[,:]}\\\\.dll\",\"size\":3},"
        "\"machine\":{\"value\":332,\"name\":\"i386\"},\"rows\":[{\"a\":{\"b\":[]},\"c\":{}},"
        "{\"d\":\"\\u00e9\"}],\"long\":[\"" + std::string(120, 'x') + "\"],\"notes\":[]}\n";
    std::string pretty = JsonPretty(compact);
    EXPECT_EQ(pretty,
              "{\n"
              "  \"schema\": \"tarsel-report/1\",\n"
              "  \"file\": {\"path\": \"a b\\\"{[,:]}\\\\.dll\", \"size\": 3},\n"
              "  \"machine\": {\"value\": 332, \"name\": \"i386\"},\n"
              "  \"rows\": [\n"
              "    {\n"
              "      \"a\": {\"b\": []},\n"
              "      \"c\": {}\n"
              "    },\n"
              "    {\"d\": \"\\u00e9\"}\n"
              "  ],\n"
              "  \"long\": [\n"
              "    \"" + std::string(120, 'x') + "\"\n"
              "  ],\n"
              "  \"notes\": []\n"
              "}\n");
    std::string back;
    // Strings are copied whole, blanks included, and only outside them are spaces and newlines
    // dropped. A backslash skips two characters, so an escaped quote does not end the string.
    for (size_t i = 0; i < pretty.size(); ++i) {
        if (pretty[i] == '"') {
            size_t j = i + 1;
            while (pretty[j] != '"') j += pretty[j] == '\\' ? 2 : 1;
            back.append(pretty, i, j + 1 - i);
            // Leaves i on the closing quote, and the loop's own step moves past it.
            i = j;
        } else if (pretty[i] != ' ' && pretty[i] != '\n') {
            back += pretty[i];
        }
    }
    // The loop also dropped the final newline, so it is added back before comparing.
    EXPECT_EQ(back + "\n", compact);
}

}  // namespace
}  // namespace tarsel::test
