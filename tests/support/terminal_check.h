// The terminal-safety property of a report: no byte that a terminal could take as a control
// reaches it. That is any C0 control other than tab and newline, DEL, a byte 0x80-0x9F
// outside a well-formed UTF-8 sequence, and a UTF-8 encoding of U+0080 to U+009F.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/utf8.h"

namespace tarsel::test {

// Checks a report that arrives in pieces (a sequence may be split between two of them).
class TerminalSafetyCheck {
public:
    // Checks the next piece; returns the offset in the whole report of the first unsafe
    // byte, if this piece completes one.
    std::optional<uint64_t> Feed(std::string_view piece) { return Scan(piece, false); }
    // Checks what the last piece left open (call once, at the end of the report).
    std::optional<uint64_t> Finish() { return Scan({}, true); }

private:
    std::optional<uint64_t> Scan(std::string_view piece, bool final) {
        std::string text = carry_;
        text.append(piece);
        const uint64_t base = offset_;
        carry_.clear();
        size_t i = 0;
        while (i < text.size()) {
            auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) {
                if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return base + i;
                ++i;
                continue;
            }
            size_t length = Utf8SequenceLength(text, i);
            if (length == 0 && !final && text.size() - i < 4 && c >= 0xC2 && c <= 0xF4) {
                carry_ = text.substr(i);  // may be completed by the next piece
                break;
            }
            if (length == 0) {
                if (c <= 0x9F) return base + i;
                ++i;
            } else if (IsEncodedC1Control(text, i, length)) {
                return base + i;
            } else {
                i += length;
            }
        }
        offset_ = base + text.size() - carry_.size();
        return std::nullopt;
    }

    std::string carry_;
    uint64_t offset_ = 0;
};

// The offset of the first unsafe byte of a whole report, or npos.
inline size_t FirstUnsafeByte(std::string_view report) {
    TerminalSafetyCheck check;
    std::optional<uint64_t> at = check.Feed(report);
    if (!at) at = check.Finish();
    return at ? static_cast<size_t>(*at) : std::string::npos;
}

}  // namespace tarsel::test
