// Report output: printf-like helpers over one large buffer, and text taken from the file.
#pragma once

#include <cinttypes>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/byte_view.h"

#define TARSEL_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

namespace tarsel {

// The label column of header blocks: "  %-*s" with this width.
constexpr int kLabelWidth = 30;

// What a name prints as when it cannot be located in the file.
constexpr const char* kNullText = "(null)";

// Formatted report text to standard output (or the sink in force).
void Print(const char* format, ...) TARSEL_PRINTF(1, 2);

// One line of a header block: two spaces, `label` padded to kLabelWidth columns, then the
// formatted value (which supplies the line's end).
void PrintLabelLine(const char* label, const char* format, ...) TARSEL_PRINTF(2, 3);

// Formats into a caller's buffer, always terminated; returns the length written.
size_t FormatTo(char* buffer, size_t capacity, const char* format, ...) TARSEL_PRINTF(3, 4);

// Raw text, exactly as given.
void PrintText(std::string_view text);
inline void PrintText(const char* text) { PrintText(std::string_view(text)); }

// Text followed by a newline.
void PrintLine(std::string_view text);

// The one note printed where a listing runs into the end of the file (or of an archive
// member): "<indent>[truncated: past end of file]".
void PrintTruncated(int indent = 2);

// Writes everything buffered so far.
void FlushOutput();

// Where the buffered text goes. The default writes to standard output.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void Write(const char* data, size_t size) = 0;
};

// Installs a sink (null restores standard output); flushes first.
void SetOutputSink(OutputSink* sink);

// A sink that collects everything into a string (tests).
class StringSink : public OutputSink {
public:
    void Write(const char* data, size_t size) override { text.append(data, size); }
    std::string text;
};

// A sink that discards everything (fuzzing).
class NullSink : public OutputSink {
public:
    void Write(const char*, size_t) override {}
};

// Text taken from the file made safe for a terminal: control characters (0x00-0x1F and
// 0x7F, and the C1 controls 0x80-0x9F where they are not part of a UTF-8 sequence) become
// "\xHH" escapes, and UTF-8 encodings of U+0080 to U+009F become "\u0080" to "\u009F".
// Other UTF-8 and bytes 0xA0-0xFF outside UTF-8 (Latin-1 text) are kept. Returns a
// NUL-terminated text that stays valid for the next few calls (a small ring of buffers), or
// the file's own bytes when they need no change.
const char* Shown(const FileString& s);
const char* Shown(std::string_view s);
// A NUL-terminated text (for example a demangler's result).
const char* ShownCString(const char* s);

// The length of the longest start of the shown text `shown` that has at most `limit` bytes
// and does not end inside one of its UTF-8 sequences (for fields printed with a precision).
int ShownPrefixLength(const char* shown, int limit);

// Appends the shown form of s to out.
void AppendShown(std::string& out, std::string_view s);

}  // namespace tarsel
