// Template fields and the lines shared by both dialog forms.
#include "resources/dialog_fields.h"

#include "common/output.h"
#include "common/options.h"
#include "resources/resource_names.h"

namespace tarsel {
namespace {

constexpr uint16_t kOrdinalMarker = 0xFFFF;

}  // namespace

TemplateField TemplateCursor::Field(bool ordinals) {
    TemplateField f;
    uint16_t w;
    if (!Word(w)) {
        f.complete = false;
        return f;
    }
    if (w == 0) return f;
    if (ordinals && w == kOrdinalMarker) {
        f.kind = TemplateField::kOrdinal;
        f.complete = Word(f.ordinal);
        return f;
    }
    f.kind = TemplateField::kString;
    uint64_t start = pos_ - 2;
    do {
        if (!Word(w)) {
            f.complete = false;
            break;
        }
    } while (w != 0);
    uint64_t units = (pos_ - start) / 2 - (f.complete ? 1 : 0);
    auto text = file_.Span<le16>(start, units);
    if (Options.modern) {
        AppendUtf8(f.text, text);
    } else {
        for (uint16_t unit : text) f.text += static_cast<char>(unit & 0xFF);
    }
    return f;
}

void PrintRectangle(Report& out, const char* indent, int16_t x, int16_t y, int16_t cx, int16_t cy) {
    int32_t left = x, top = y;
    Print("%s(%u,%u) - (%u,%u)\n", indent, static_cast<uint32_t>(left), static_cast<uint32_t>(top),
          static_cast<uint32_t>(left + cx), static_cast<uint32_t>(top + cy));
}

bool PrintDialogField(Report& out, const TemplateField& f, const char* what) {
    if (f.kind == TemplateField::kOrdinal && f.complete) {
        Print("  ordinal %s: %u\n", what, f.ordinal);
    } else if (f.kind == TemplateField::kString) {
        Print("  %s: %s\n", what, Shown(f.text));
    }
    if (!f.complete) PrintTruncated();
    return f.complete;
}

bool PrintMenuClassAndTitle(Report& out, TemplateCursor& c) {
    if (!PrintDialogField(LegacyReport(), c.Field(true), "menu")) return false;
    if (!PrintDialogField(LegacyReport(), c.Field(true), "class")) return false;
    TemplateField title = c.Field(false);
    if (title.kind == TemplateField::kString) Print("  title: %s", Shown(title.text));
    PrintText("\n");
    if (!title.complete) {
        PrintTruncated();
        return false;
    }
    return true;
}

bool PrintControlField(Report& out, const TemplateField& f, ControlField which) {
    const char* label = which == ControlField::kClass ? "class" : "title";
    switch (f.kind) {
        case TemplateField::kEmpty:
            if (f.complete) PrintText("\n");
            break;
        case TemplateField::kOrdinal:
            if (!f.complete) break;
            // An ordinal title shares its line with the label and is followed by an empty
            // line; an ordinal class is not.
            if (which == ControlField::kClass) {
                Print("    ordinal class: %u\n", f.ordinal);
            } else {
                Print("    title: %u\n\n", f.ordinal);
            }
            break;
        case TemplateField::kString:
            Print("    %s: %s\n", label, Shown(f.text));
            if (f.complete) PrintText("\n");
            break;
    }
    if (!f.complete) PrintTruncated(4);
    return f.complete;
}

}  // namespace tarsel
