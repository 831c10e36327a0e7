// Resource text with the escapes of the string listings.
#include "resources/resource_text.h"

#include "report/shown_text.h"
#include "resources/resource_names.h"

namespace tarsel {
namespace {

// Splits the text at tab, line feed and carriage return, which get two-character escapes, and
// hands the runs between them to AppendShown. UTF-16 input is converted whole to UTF-8 first and
// then takes the same path.
const char* NamedEscape(char c) {
    switch (c) {
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        default:
            return nullptr;
    }
}

}  // namespace

void AppendEscapedText(std::string& out, std::string_view utf8) {
    size_t run = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char* escape = NamedEscape(utf8[i]);
        if (!escape) continue;
        AppendShown(out, utf8.substr(run, i - run));
        out += escape;
        run = i + 1;
    }
    // The tail after the last escape, or the whole text when there was none.
    AppendShown(out, utf8.substr(run));
}

void AppendEscapedText(std::string& out, std::span<const le16> units) {
    std::string utf8;
    AppendUtf8(utf8, units);
    AppendEscapedText(out, utf8);
}

}  // namespace tarsel
