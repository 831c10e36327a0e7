// The text renderer's output: printf-like helpers over one large buffer, and the terminal-safe
// form of text taken from the file. Only the text renderer writes through these; dumpers
// tell a Report what they found.
#pragma once

#include <cinttypes>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "report/format.h"
#include "report/output_buffer.h"
#include "report/shown_text.h"

namespace tarsel {

// Formatted report text to standard output (or the sink in force).
void Print(const char* format, ...) TARSEL_PRINTF(1, 2);
void PrintV(const char* format, va_list args) TARSEL_PRINTF(1, 0);

// One line of a header block: two spaces, `label` padded to kLabelWidth columns, then the
// formatted value (which supplies the line's end).
void PrintLabelLine(const char* label, const char* format, ...) TARSEL_PRINTF(2, 3);

// Raw text, exactly as given.
void PrintText(std::string_view text);
inline void PrintText(const char* text) { PrintText(std::string_view(text)); }

// Text followed by a newline.
void PrintLine(std::string_view text);

// The one note printed where a listing runs into the end of the file (or of an archive
// member): "<indent>[truncated: past end of file]". It marks the report incomplete.
void PrintTruncated(int indent = 2);

// How often a report of this run was found incomplete: a file that could not be opened or
// mapped, was not recognised, or whose report holds a truncation, stop or memory-fault
// note. Each place that prints such a line marks it; --strict turns it into the exit status.
void MarkReportIncomplete();
uint64_t ReportIncompleteMarks();

}  // namespace tarsel
