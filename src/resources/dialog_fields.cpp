// Template fields and the lines shared by both dialog forms.
#include "resources/dialog_fields.h"

#include "common/name_tables.h"
#include "common/options.h"
#include "report/named_value.h"
#include "report/shown_text.h"
#include "resources/resource_names.h"

namespace tarsel {
namespace {

// Reads the variable fields of dialog templates and prints the parts that both template forms
// share. The cursor turns the next words into a field that records whether it was complete; the
// print functions show what was read, then write the note and return false if it was cut short,
// which tells the caller to stop. A field's end is known only once it has been read, so fields
// must be taken in stored order.
constexpr uint16_t kOrdinalMarker = 0xFFFF;

// The predefined window classes that a control's class ordinal names.
constexpr NamedValue kControlClassNames[] = {
    {0x0080, "BUTTON"},    {0x0081, "EDIT"},      {0x0082, "STATIC"},
    {0x0083, "LISTBOX"},   {0x0084, "SCROLLBAR"}, {0x0085, "COMBOBOX"},
};

}  // namespace

// The first word decides the kind: 0000 is an empty field of 2 bytes, FFFF 0080 is ordinal 0x80 in
// 4 bytes, and 004F 004B 0000 is the string "OK" in 6 bytes.
TemplateField TemplateCursor::Field(bool ordinals) {
    TemplateField f;
    uint16_t w;
    if (!Word(w)) {
        // The kind stays kEmpty here, so callers must test `complete` to tell a missing field from
        // an empty one.
        f.complete = false;
        return f;
    }
    if (w == 0) return f;
    if (ordinals && w == kOrdinalMarker) {
        f.kind = TemplateField::kOrdinal;
        // If the second word is missing, the kind is still kOrdinal and the ordinal stays 0.
        f.complete = Word(f.ordinal);
        return f;
    }
    f.kind = TemplateField::kString;
    // The word already read is the string's first character, so the start lies 2 bytes back.
    uint64_t start = pos_ - 2;
    do {
        if (!Word(w)) {
            f.complete = false;
            break;
        }
    } while (w != 0);
    // The terminator is left out only if it was read. "OK" at 0x100 leaves the cursor at 0x106,
    // which gives 6 / 2 - 1 = 2 units; cut before its terminator it gives 4 / 2 = 2.
    uint64_t units = (pos_ - start) / 2 - (f.complete ? 1 : 0);
    auto text = file_.Span<le16>(start, units);
    f.units = text;
    if (Options.modern) {
        AppendUtf8(f.text, text);
    } else {
        // Keeping the low byte alone makes U+0142 appear as 0x42, the letter B.
        for (uint16_t unit : text) f.text += static_cast<char>(unit & 0xFF);
    }
    return f;
}

void PrintRectangle(Report& out, const char* indent, int16_t x, int16_t y, int16_t cx,
                    int16_t cy) {
    // The data keeps the sign, but the text shows corners as unsigned 32-bit numbers: x = -1 with
    // cx = 10 prints 4294967295 as the left edge and 9 as the right.
    int32_t left = x, top = y;
    out.Datum("x", Value::Int(x));
    out.Datum("y", Value::Int(y));
    out.Datum("cx", Value::Int(cx));
    out.Datum("cy", Value::Int(cy));
    out.Text("%s(%u,%u) - (%u,%u)\n", indent, static_cast<uint32_t>(left),
             static_cast<uint32_t>(top), static_cast<uint32_t>(left + cx),
             static_cast<uint32_t>(top + cy));
}

void ReportTemplateField(Report& out, const TemplateField& f, const char* ordinalKey,
                         const char* textKey) {
    if (f.kind == TemplateField::kOrdinal && f.complete) {
        out.Datum(ordinalKey, Value::Uint(f.ordinal));
    } else if (f.kind == TemplateField::kString) {
        out.Datum(textKey, Value::Bytes(f.units.data(), f.units.size_bytes()));
    }
}

namespace {

// The menu or class field of the dialog itself; false after the note when it runs past
// the end of the file.
bool PrintDialogField(Report& out, const TemplateField& f, const char* what,
                      const char* ordinalKey, const char* textKey) {
    ReportTemplateField(out, f, ordinalKey, textKey);
    if (f.kind == TemplateField::kOrdinal && f.complete) {
        out.Text("  ordinal %s: %u\n", what, f.ordinal);
    } else if (f.kind == TemplateField::kString) {
        out.Text("  %s: %s\n", what, Shown(f.text));
    }
    if (!f.complete) out.Truncated();
    return f.complete;
}

}  // namespace

bool PrintMenuClassAndTitle(Report& out, TemplateCursor& c) {
    if (!PrintDialogField(out, c.Field(true), "menu", "menu_ordinal", "menu_utf16")) return false;
    if (!PrintDialogField(out, c.Field(true), "class", "class_ordinal", "class_utf16")) {
        return false;
    }
    // Read without ordinals, so a dialog title is either empty or a string.
    TemplateField title = c.Field(false);
    ReportTemplateField(out, title, "title_ordinal", "title_utf16");
    if (title.kind == TemplateField::kString) out.Text("  title: %s", Shown(title.text));
    // Ends the title's line; without a title it leaves an empty line instead.
    out.Raw("\n");
    if (!title.complete) {
        out.Truncated();
        return false;
    }
    return true;
}

bool PrintControlField(Report& out, const TemplateField& f, ControlField which) {
    bool isClass = which == ControlField::kClass;
    const char* label = isClass ? "class" : "title";
    // A class ordinal is an enumeration: the predefined class it names, if any (its name is
    // printed with --modern).
    bool classOrdinal = isClass && f.kind == TemplateField::kOrdinal;
    // The lookup falls back to null for ordinals outside the table, such as 0x0086, which are then
    // shown by number alone.
    const char* predefined =
        classOrdinal ? NameOf(kControlClassNames, f.ordinal, nullptr) : nullptr;
    const char* className = Options.modern ? predefined : nullptr;
    if (classOrdinal && f.complete) {
        out.Datum("class_ordinal", Value::Enum(f.ordinal, predefined));
    } else {
        ReportTemplateField(out, f, isClass ? "class_ordinal" : "title_ordinal",
                            isClass ? "class_utf16" : "title_utf16");
    }
    switch (f.kind) {
        case TemplateField::kEmpty:
            // A field whose first word is missing also arrives here and gets only the note.
            if (f.complete) out.Raw("\n");
            break;
        case TemplateField::kOrdinal:
            if (!f.complete) break;
            // An ordinal title shares its line with the label and is followed by an empty
            // line; an ordinal class is not.
            if (className) {
                out.Text("    ordinal class: %u (%s)\n", f.ordinal, className);
            } else if (isClass) {
                out.Text("    ordinal class: %u\n", f.ordinal);
            } else {
                out.Text("    title: %u\n\n", f.ordinal);
            }
            break;
        case TemplateField::kString:
            out.Text("    %s: %s\n", label, Shown(f.text));
            if (f.complete) out.Raw("\n");
            break;
    }
    // Comes last, so the readable part of a cut string stands above the note.
    if (!f.complete) out.Truncated(4);
    return f.complete;
}

}  // namespace tarsel
