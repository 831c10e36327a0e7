// A strict check of JSON text, with no parser library and no Python: shared by the tests
// and the fuzz target. It walks the text once with an explicit stack (no recursion, so no
// nesting depth can overflow it) and accepts exactly RFC 8259 JSON: objects, arrays,
// strings (escapes, well-formed UTF-8, no raw control characters, no unpaired surrogate
// escape), numbers (no NaN, no infinity, no leading zero, no "+"), true, false and null.
// A key that repeats within one object is refused too. It also re-indents a document for
// golden files without touching a token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::test {

namespace json_detail {

// The length of the well-formed UTF-8 sequence at s[i] (i < s.size()), or 0.
inline size_t Utf8Length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return i + k < s.size() ? static_cast<uint8_t>(s[i + k]) : 0; };
    auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
    uint8_t c = b(0);
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
        if (c == 0xED && b(1) >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
        if (c == 0xF4 && b(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Scans the string that starts at s[i] == '"'; on success sets `end` past its closing quote
// and `raw` to its text as written (without the quotes). Returns the fault, or "".
inline std::string ScanString(std::string_view s, size_t i, size_t& end, std::string_view& raw) {
    size_t start = ++i;
    while (i < s.size()) {
        auto c = static_cast<uint8_t>(s[i]);
        if (c == '"') {
            raw = s.substr(start, i - start);
            end = i + 1;
            return "";
        }
        if (c < 0x20) return "raw control character in a string";
        if (c == '\\') {
            if (i + 1 >= s.size()) break;
            char e = s[i + 1];
            if (e != 'u') {
                if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return "bad escape in a string";
                }
                i += 2;
                continue;
            }
            auto unit = [&](size_t at) {
                int v = 0;
                for (size_t k = 0; k < 4; ++k) {
                    int h = at + k < s.size() ? HexValue(s[at + k]) : -1;
                    if (h < 0) return -1;
                    v = v * 16 + h;
                }
                return v;
            };
            int u = unit(i + 2);
            if (u < 0) return "bad \\u escape in a string";
            i += 6;
            if (u >= 0xDC00 && u <= 0xDFFF) return "unpaired low surrogate escape";
            if (u >= 0xD800 && u <= 0xDBFF) {
                int low = i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u' ? unit(i + 2) : -1;
                if (low < 0xDC00 || low > 0xDFFF) return "unpaired high surrogate escape";
                i += 6;
            }
            continue;
        }
        size_t n = Utf8Length(s, i);
        if (n == 0) return "a string is not well-formed UTF-8";
        i += n;
    }
    return "unterminated string";
}

// Scans the number at s[i]; sets `end` past it. Returns the fault, or "".
inline std::string ScanNumber(std::string_view s, size_t i, size_t& end) {
    auto digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
    if (i < s.size() && s[i] == '-') ++i;
    if (!digit(i)) return "bad number";
    if (s[i] == '0') {
        ++i;
    } else {
        while (digit(i)) ++i;
    }
    if (i < s.size() && s[i] == '.') {
        if (!digit(++i)) return "bad number";
        while (digit(i)) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digit(i)) return "bad number";
        while (digit(i)) ++i;
    }
    end = i;
    return "";
}

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace json_detail

// The first fault of `text` read as exactly one JSON value (whitespace around tokens is
// allowed, nothing may follow the value), as "offset N: what"; "" when it is sound.
inline std::string JsonSyntaxError(std::string_view text) {
    using namespace json_detail;
    struct Open {
        char kind;                  // '{' or '['
        std::set<std::string_view> keys;  // an object's keys so far (views into the text)
    };
    std::vector<Open> stack;
    // What the scanner expects next.
    enum class Want { Value, KeyOrClose, Key, Colon, CommaOrClose, ValueOrClose, End } want = Want::Value;
    size_t i = 0;
    auto fail = [&](const std::string& what) { return "offset " + std::to_string(i) + ": " + what; };
    auto afterValue = [&] { want = stack.empty() ? Want::End : Want::CommaOrClose; };
    while (true) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i == text.size()) return want == Want::End ? "" : fail("unexpected end of text");
        char c = text[i];
        switch (want) {
            case Want::End:
                return fail("text after the value");
            case Want::Colon:
                if (c != ':') return fail("':' expected");
                ++i;
                want = Want::Value;
                continue;
            case Want::CommaOrClose:
                if (c == ',') {
                    ++i;
                    want = stack.back().kind == '{' ? Want::Key : Want::Value;
                    continue;
                }
                [[fallthrough]];
            case Want::KeyOrClose:
            case Want::ValueOrClose:
                if (c == (stack.back().kind == '{' ? '}' : ']')) {
                    ++i;
                    stack.pop_back();
                    afterValue();
                    continue;
                }
                if (want == Want::CommaOrClose) return fail("',' or the end of the container expected");
                if (want == Want::ValueOrClose) break;  // a value
                [[fallthrough]];
            case Want::Key: {
                if (c != '"') return fail("a key expected");
                size_t end = 0;
                std::string_view raw;
                std::string fault = ScanString(text, i, end, raw);
                if (!fault.empty()) return fail(fault);
                if (!stack.back().keys.emplace(raw).second) {
                    return fail("repeated key \"" + std::string(raw) + "\"");
                }
                i = end;
                want = Want::Colon;
                continue;
            }
            case Want::Value:
                break;
        }
        // A value.
        if (c == '{' || c == '[') {
            stack.push_back({c, {}});
            ++i;
            want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
            continue;
        }
        size_t end = 0;
        std::string fault;
        if (c == '"') {
            std::string_view raw;
            fault = ScanString(text, i, end, raw);
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            fault = ScanNumber(text, i, end);
        } else {
            fault = "a value expected";
            for (std::string_view literal : {"true", "false", "null"}) {
                if (text.substr(i, literal.size()) == literal) {
                    fault.clear();
                    end = i + literal.size();
                }
            }
        }
        if (!fault.empty()) return fail(fault);
        i = end;
        afterValue();
    }
}

// The first fault of `text` read as JSON Lines: every line (ended by '\n', the last one
// too) one JSON value. "line N: offset M: what", or "" when every line is sound.
inline std::string JsonLinesError(std::string_view text) {
    if (!text.empty() && text.back() != '\n') return "the text does not end with a newline";
    size_t line = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        ++line;
        std::string fault = JsonSyntaxError(text.substr(start, end - start));
        if (!fault.empty()) return "line " + std::to_string(line) + ": " + fault;
        start = end + 1;
    }
    return "";
}

// The compact JSON `text` (no whitespace outside strings, as tarsel writes it) re-indented
// for review: one member or element per line, two blanks per level; a container that holds
// no object (an enumeration, flag set or time stamp, a row of numbers) and fits in 100
// columns stays on one line. Tokens stay as written (strings keep their escapes, numbers
// their digits), so the compact text is exactly the pretty text with the whitespace outside
// strings taken out. Meant for text that JsonSyntaxError accepts.
inline std::string JsonPretty(std::string_view text) {
    std::string out;
    int depth = 0;
    auto newline = [&] {
        out += '\n';
        out.append(2 * static_cast<size_t>(depth), ' ');
    };
    auto stringEnd = [&](size_t i) {  // past the string that starts at text[i]
        size_t j = i + 1;
        while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
        return j + 1;
    };
    // Past the container that opens at text[i], when it holds no object and is short.
    auto flatEnd = [&](size_t i) -> size_t {
        int level = 0;
        for (size_t j = i; j < text.size() && j < i + 100;) {
            char c = text[j];
            if (c == '"') {
                j = stringEnd(j);
                continue;
            }
            if (c == '{' && j != i) return 0;
            if (c == '{' || c == '[') ++level;
            if ((c == '}' || c == ']') && --level == 0) return j + 1;
            ++j;
        }
        return 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            size_t end = stringEnd(i);
            out.append(text.substr(i, end - i));
            i = end - 1;
        } else if (c == '{' || c == '[') {
            if (size_t end = flatEnd(i)) {
                for (size_t j = i; j < end; ++j) {
                    if (text[j] == '"') {
                        size_t e = stringEnd(j);
                        out.append(text.substr(j, e - j));
                        j = e - 1;
                        continue;
                    }
                    out += text[j];
                    if (text[j] == ',' || text[j] == ':') out += ' ';
                }
                i = end - 1;
                continue;
            }
            out += c;
            ++depth;
            newline();
        } else if (c == '}' || c == ']') {
            --depth;
            newline();
            out += c;
        } else if (c == ',') {
            out += c;
            newline();
        } else if (c == ':') {
            out += ": ";
        } else if (!json_detail::IsSpace(c)) {
            out += c;
        }
    }
    out += '\n';
    return out;
}

}  // namespace tarsel::test
