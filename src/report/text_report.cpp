// The text renderer over the buffered output.
#include "report/text_report.h"

#include "report/text_output.h"

namespace tarsel {

void TextReport::Note(NoteKind kind, int indent, const char* detail) {
    // The mark does not depend on the text: a MemoryFault note with null detail prints no line but
    // still counts as incomplete.
    if (NoteMakesIncomplete(kind)) MarkReportIncomplete();
    switch (kind) {
        case NoteKind::Truncated:
            Print("%*s[truncated: past end of file]\n", indent, "");
            break;
        case NoteKind::Stopped:
            Print("%*s[stopped: %s]\n", indent, "", detail ? detail : "");
            break;
        case NoteKind::NotEntered:
            Print("%*s[not entered: %s]\n", indent, "", detail ? detail : "");
            break;
        default:
            if (detail) Print("%*s%s", indent, "", detail);
            break;
    }
}

// The count is shared by the whole process, so every TextReport object returns the same number.
uint64_t TextReport::IncompleteNotes() const { return ReportIncompleteMarks(); }

void TextReport::Flush() { FlushOutput(); }

// Output is buffered, so a failure shows only once the buffer is written out; call Flush first for
// a final answer.
int TextReport::WriteError() const { return OutputError(); }

void TextReport::Emit(const char*, const Value&, const char* label, const char* format,
                      va_list args) {
    // A label longer than kLabelWidth is not cut but pushes the value right.
    if (label) Print("  %-*s", kLabelWidth, label);
    PrintV(format, args);
}

void TextReport::Layout(const char* format, va_list args) { PrintV(format, args); }

// Bypasses the formatter, so a percent sign prints as it stands.
void TextReport::Layout(std::string_view text) { PrintText(text); }

void TextReport::LabelLayout(const char* label, const char* format, va_list args) {
    Print("  %-*s", kLabelWidth, label);
    PrintV(format, args);
}

}  // namespace tarsel
