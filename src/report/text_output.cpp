// Buffered report output and the terminal-safe form of text taken from the file.
#include "report/text_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "report/printf_subset.h"
#include "report/utf8.h"

namespace tarsel {
namespace {

constexpr size_t kBufferSize = 1 << 20;
char g_buffer[kBufferSize];
size_t g_used = 0;
OutputSink* g_sink = nullptr;
int g_writeError = 0;
uint64_t g_reportIncompleteMarks = 0;

void WriteOut(const char* data, size_t size) {
    if (g_sink) {
        g_sink->Write(data, size);
        return;
    }
    while (size > 0 && g_writeError == 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            g_writeError = errno;  // the report has nowhere to go: the rest is dropped
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void Append(const char* data, size_t size) {
    if (size > kBufferSize - g_used) {
        FlushOutput();
        if (size >= kBufferSize) {
            WriteOut(data, size);
            return;
        }
    }
    std::memcpy(g_buffer + g_used, data, size);
    g_used += size;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

void FlushOutput() {
    if (g_used > 0) {
        size_t n = g_used;
        g_used = 0;
        WriteOut(g_buffer, n);
    }
}

int OutputError() {
    return g_writeError;
}

void MarkReportIncomplete() {
    ++g_reportIncompleteMarks;
}

uint64_t ReportIncompleteMarks() {
    return g_reportIncompleteMarks;
}

void SetOutputSink(OutputSink* sink) {
    FlushOutput();
    g_sink = sink;
}

namespace {

// FormatSubset's output: straight into the buffer.
struct BufferWriter {
    void Put(const char* data, size_t size) {
        if (size <= kBufferSize - g_used) {
            std::memcpy(g_buffer + g_used, data, size);
            g_used += size;
        } else {
            Append(data, size);
        }
    }
    void Repeat(char c, size_t n) {
        while (n > 0) {
            if (g_used == kBufferSize) FlushOutput();
            size_t k = n < kBufferSize - g_used ? n : kBufferSize - g_used;
            std::memset(g_buffer + g_used, c, k);
            g_used += k;
            n -= k;
        }
    }
};

// FormatSubset's output into a caller's buffer of `room` bytes plus the terminating NUL,
// the rest cut off as vsnprintf cuts it.
struct CutWriter {
    char* buffer;
    size_t room;
    size_t used = 0;
    void Put(const char* data, size_t size) {
        size_t k = std::min(size, room - used);
        std::memcpy(buffer + used, data, k);
        used += k;
    }
    void Repeat(char c, size_t n) {
        size_t k = std::min(n, room - used);
        std::memset(buffer + used, c, k);
        used += k;
    }
};

// The C library's formatter, for the formats outside the subset.
TARSEL_PRINTF(1, 0) void PrintWithLibrary(const char* format, va_list args) {
    size_t room = kBufferSize - g_used;
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(g_buffer + g_used, room, format, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<size_t>(n) < room) {
        g_used += static_cast<size_t>(n);
        return;
    }
    // Did not fit: flush and format again, into the buffer or, for a very long text,
    // into a block of its own.
    FlushOutput();
    if (static_cast<size_t>(n) < kBufferSize) {
        std::vsnprintf(g_buffer, kBufferSize, format, args);
        g_used = static_cast<size_t>(n);
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, args);
        WriteOut(big.data(), static_cast<size_t>(n));
    }
}

// Whether a format lies in the subset, remembered by its address: every format is a
// literal, so one address always holds the same text.
bool IsSubsetFormatCached(const char* format) {
    struct Entry {
        const char* format = nullptr;
        bool subset = false;
    };
    static Entry cache[512];
    Entry& e = cache[(reinterpret_cast<uintptr_t>(format) >> 2) % 512];
    if (e.format != format) {
        e.format = format;
        e.subset = IsSubsetFormat(format);
    }
    return e.subset;
}

TARSEL_PRINTF(1, 0) void PrintFormatted(const char* format, va_list args) {
    if (IsSubsetFormatCached(format)) {
        BufferWriter out;
        FormatSubset(out, format, args);
    } else {
        PrintWithLibrary(format, args);
    }
}

}  // namespace

void PrintV(const char* format, va_list args) { PrintFormatted(format, args); }

void Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintFormatted(format, args);
    va_end(args);
}

void PrintLabelLine(const char* label, const char* format, ...) {
    Print("  %-*s", kLabelWidth, label);
    va_list args;
    va_start(args, format);
    PrintFormatted(format, args);
    va_end(args);
}

size_t FormatTo(char* buffer, size_t capacity, const char* format, ...) {
    if (capacity == 0) return 0;
    va_list args;
    va_start(args, format);
    if (IsSubsetFormatCached(format)) {
        CutWriter out{buffer, capacity - 1};
        FormatSubset(out, format, args);
        va_end(args);
        buffer[out.used] = '\0';
        return out.used;
    }
    int n = std::vsnprintf(buffer, capacity, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}

void WriteOutput(const char* data, size_t size) { Append(data, size); }

void WriteWhole(const char* data, size_t size) {
    FlushOutput();
    WriteOut(data, size);
}

void PrintText(std::string_view text) { Append(text.data(), text.size()); }

void PrintLine(std::string_view text) {
    Append(text.data(), text.size());
    Append("\n", 1);
}

void PrintTruncated(int indent) {
    MarkReportIncomplete();
    Print("%*s[truncated: past end of file]\n", indent, "");
}

void PrintDiagnostic(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n <= 0) return;
    size_t size = std::min(static_cast<size_t>(n), sizeof text - 1);
    for (const char* p = text; size > 0;) {
        ssize_t written = ::write(STDERR_FILENO, p, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        p += written;
        size -= static_cast<size_t>(written);
    }
}

namespace {

// One character of text from the file as the report shows it: kept as it is, or escaped as
// "\xHH" (a control byte, or a C1 byte outside UTF-8) or "\u00HH" (a UTF-8 C1 control).
struct ShownUnit {
    enum Form { kKept, kByteEscape, kC1Escape };
    size_t length;  // bytes of the file's text
    Form form;
    size_t ShownLength() const {
        return form == kKept ? length : form == kByteEscape ? 4 : 6;
    }
};

ShownUnit NextShownUnit(std::string_view s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {1, IsControl(c) ? ShownUnit::kByteEscape : ShownUnit::kKept};
    size_t length = Utf8SequenceLength(s, i);
    // Not UTF-8: a C1 control byte is escaped, other bytes (Latin-1 text) stay.
    if (length == 0) return {1, c <= 0x9F ? ShownUnit::kByteEscape : ShownUnit::kKept};
    return {length, IsEncodedC1Control(s, i, length) ? ShownUnit::kC1Escape : ShownUnit::kKept};
}

bool NeedsEscape(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        ShownUnit unit = NextShownUnit(s, i);
        if (unit.form != ShownUnit::kKept) return true;
        i += unit.length;
    }
    return false;
}

}  // namespace

void AppendShown(std::string& out, std::string_view s) {
    static const char kHex[] = "0123456789ABCDEF";
    auto escape = [&](const char* prefix, unsigned char c) {
        out += prefix;
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    };
    for (size_t i = 0; i < s.size();) {
        ShownUnit unit = NextShownUnit(s, i);
        switch (unit.form) {
            case ShownUnit::kKept: out.append(s, i, unit.length); break;
            case ShownUnit::kByteEscape: escape("\\x", static_cast<unsigned char>(s[i])); break;
            case ShownUnit::kC1Escape: escape("\\u00", static_cast<unsigned char>(s[i + 1])); break;
        }
        i += unit.length;
    }
}

namespace {

// A ring of buffers, so that a few shown texts can be passed to one print call.
constexpr int kRingSize = 8;
std::string g_ring[kRingSize];
int g_next = 0;

const char* ShownCopy(std::string_view s) {
    std::string& slot = g_ring[g_next];
    g_next = (g_next + 1) % kRingSize;
    slot.clear();
    AppendShown(slot, s);
    return slot.c_str();
}

}  // namespace

const char* ShownFileText(const char* data, size_t length, bool found, bool terminated) {
    if (!found) return kNullText;
    std::string_view v(data, length);
    if (terminated && !NeedsEscape(v)) return data;
    return ShownCopy(v);
}

const char* Shown(std::string_view s) { return ShownCopy(s); }

const char* ShownPrefix(std::string_view s, size_t limit) {
    size_t end = 0;
    size_t shown = 0;
    while (end < s.size()) {
        ShownUnit unit = NextShownUnit(s, end);
        if (shown + unit.ShownLength() > limit) break;
        shown += unit.ShownLength();
        end += unit.length;
    }
    return ShownCopy(s.substr(0, end));
}

const char* ShownCString(const char* s) {
    if (!s) return kNullText;
    std::string_view v(s);
    if (!NeedsEscape(v)) return s;
    return ShownCopy(v);
}

}  // namespace tarsel
