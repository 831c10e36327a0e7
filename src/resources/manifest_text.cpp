// Manifest text: UTF-8, or UTF-16 when a byte order mark says so, shown line by line.
#include "resources/manifest_text.h"

#include <algorithm>
#include <string>
#include <vector>

#include "resources/resource_names.h"
#include "resources/resource_text.h"

namespace tarsel {
namespace {

// The text as UTF-8: a UTF-8 mark is dropped, a UTF-16 mark of either order converts
// what follows it, and text without a mark is taken as UTF-8.
std::string ManifestUtf8(ByteView bytes) {
    auto b = bytes.Bytes(0, bytes.size());
    auto starts = [&](std::initializer_list<uint8_t> mark) {
        return b.size() >= mark.size() && std::equal(mark.begin(), mark.end(), b.begin());
    };
    std::string text;
    if (starts({0xEF, 0xBB, 0xBF})) {
        text.assign(b.begin() + 3, b.end());
    } else if (starts({0xFF, 0xFE})) {
        AppendUtf8(text, bytes.Span<le16>(2, UINT64_MAX));
    } else if (starts({0xFE, 0xFF})) {
        std::vector<le16> swapped;
        for (size_t i = 2; i + 1 < b.size(); i += 2) swapped.push_back(le16{{b[i + 1], b[i]}});
        AppendUtf8(text, swapped);
    } else {
        text.assign(b.begin(), b.end());
    }
    return text;
}

}  // namespace

void PrintManifest(Report& out, const ResourceBytes& resource) {
    std::string text = ManifestUtf8(resource.bytes);
    out.Datum("text", Value::FileText(text));
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string shown;
        AppendEscapedText(shown, line);
        out.Text("  %s\n", shown.c_str());
    }
    if (!resource.complete) out.Truncated();
}

}  // namespace tarsel
