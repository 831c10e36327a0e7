// Dialog templates: the classic form is decoded field by field, the extended form is only
// marked with its separator.
#include "resources/dialog_templates.h"

#include <algorithm>
#include <string>

#include "common/output.h"
#include "common/rva_lookup.h"
#include "resources/dialog_format.h"
#include "resources/resource_tree.h"

namespace tarsel {
namespace {

constexpr uint16_t kOrdinalMarker = 0xFFFF;

// A variable field of a template: empty, an ordinal, or a zero-terminated UTF-16 string.
struct TemplateField {
    enum Kind { kEmpty, kOrdinal, kString } kind = kEmpty;
    uint16_t ordinal = 0;
    std::string text;      // the low byte of each code unit
    bool complete = true;  // false when the field runs past the end of the file
};

// Reads the words of a template at increasing file offsets.
class TemplateCursor {
  public:
    TemplateCursor(ByteView file, uint64_t pos) : file_(file), pos_(pos) {}

    uint64_t pos() const { return pos_; }
    void MoveTo(uint64_t pos) { pos_ = pos; }
    void AlignTo4() { pos_ = (pos_ + 3) & ~uint64_t{3}; }

    // The next word; false, without moving, at the end of the file.
    bool Word(uint16_t& w) {
        const le16* p = file_.At<le16>(pos_);
        if (!p) return false;
        w = *p;
        pos_ += 2;
        return true;
    }

    // The next field; with `ordinals` false a first word of 0xFFFF starts a string.
    TemplateField Field(bool ordinals) {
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
        do {
            f.text += static_cast<char>(w & 0xFF);
            if (!Word(w)) {
                f.complete = false;
                return f;
            }
        } while (w != 0);
        return f;
    }

  private:
    ByteView file_;
    uint64_t pos_;
};

void PrintRectangle(const char* indent, int16_t x, int16_t y, int16_t cx, int16_t cy) {
    int32_t left = x, top = y;
    Print("%s(%u,%u) - (%u,%u)\n", indent, static_cast<uint32_t>(left), static_cast<uint32_t>(top),
          static_cast<uint32_t>(left + cx), static_cast<uint32_t>(top + cy));
}

int16_t Signed(le16 v) {
    return static_cast<int16_t>(v.value());
}

// The menu or class field of the dialog itself; false after the note when it runs past
// the end of the file.
bool PrintDialogField(const TemplateField& f, const char* what) {
    if (f.kind == TemplateField::kOrdinal && f.complete) {
        Print("  ordinal %s: %u\n", what, f.ordinal);
    } else if (f.kind == TemplateField::kString) {
        Print("  %s: %s\n", what, Shown(f.text));
    }
    if (!f.complete) PrintTruncated();
    return f.complete;
}

enum class ControlField { kClass, kTitle };

// The class or title field of a control; false after the note when it runs past the end.
bool PrintControlField(const TemplateField& f, ControlField which) {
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

// Prints the controls of a classic template from the cursor on; false after the note when
// one runs past the end of the file.
bool PrintControls(ByteView file, TemplateCursor& c, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        c.AlignTo4();
        const auto* item = file.At<DLGITEMTEMPLATE>(c.pos());
        if (!item) {
            PrintTruncated(4);
            return false;
        }
        Print("    style:          %08X\n", item->style.value());
        Print("    extended style: %08X\n", item->dwExtendedStyle.value());
        PrintRectangle("    ", Signed(item->x), Signed(item->y), Signed(item->cx),
                       Signed(item->cy));
        Print("    id: %u\n", item->id.value());
        c.MoveTo(c.pos() + sizeof(DLGITEMTEMPLATE));
        if (!PrintControlField(c.Field(true), ControlField::kClass)) return false;
        if (!PrintControlField(c.Field(true), ControlField::kTitle)) return false;
        // The creation data's size counts the size word itself.
        uint64_t sizeWord = c.pos();
        uint16_t size;
        if (!c.Word(size)) {
            PrintTruncated(4);
            return false;
        }
        c.MoveTo(sizeWord + (size != 0 ? size : 2));
        PrintText("\n");
    }
    return true;
}

// Prints the body of the template at `start` (all but its separator and its closing empty
// line); returns the offset where it ends.
uint64_t PrintTemplateBody(ByteView file, uint64_t start) {
    const le16* signature = file.At<le16>(start + 2);
    if (signature && *signature == kDialogExSignature) return start + 4;
    const auto* t = file.At<DLGTEMPLATE>(start);
    if (!t) {
        PrintTruncated();
        return file.size();
    }
    Print("  style: %08X\n", t->style.value());
    Print("  extended style: %08X\n", t->dwExtendedStyle.value());
    Print("  controls: %u\n", t->cdit.value());
    PrintRectangle("  ", Signed(t->x), Signed(t->y), Signed(t->cx), Signed(t->cy));

    TemplateCursor c(file, start + sizeof(DLGTEMPLATE));
    if (!PrintDialogField(c.Field(true), "menu")) return c.pos();
    if (!PrintDialogField(c.Field(true), "class")) return c.pos();
    TemplateField title = c.Field(false);
    if (title.kind == TemplateField::kString) Print("  title: %s", Shown(title.text));
    PrintText("\n");
    if (!title.complete) {
        PrintTruncated();
        return c.pos();
    }
    if (t->style & DS_SETFONT) {
        uint16_t points;
        if (!c.Word(points)) {
            PrintTruncated();
            return c.pos();
        }
        TemplateField face = c.Field(false);
        Print("  Font: %u point %s\n", points, Shown(face.text));
        if (!face.complete) {
            PrintTruncated();
            return c.pos();
        }
    }
    if (PrintControls(file, c, t->cdit)) PrintText("\n");
    return c.pos();
}

}  // namespace

void PrintDialogs(const ImageView& image, ByteView resourceData,
                  const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count) {
    ByteView file = image.File();
    // In a sound image the templates lie apart, so together they read less than the file
    // holds: the budget stops a walk once it has read as many bytes as the file.
    ListingBudget budget = ListingBudget::OfReads(std::max<uint64_t>(file.size(), 1) - 1);
    auto dialogs = DetailEntries(resourceData, first, count);
    for (const auto& dialog : dialogs) {
        std::optional<uint32_t> rva = FirstLanguageData(dialog, resourceData);
        std::optional<uint64_t> start;
        if (rva) {
            start = RvaToPointer(*rva, image);
            if (!start) return;
        }
        if (budget.Spent()) {
            PrintResourceWorkStop(2);
            return;
        }
        PrintText("  ====================\n");
        if (start) {
            uint64_t end = PrintTemplateBody(file, *start);
            budget.Spend(std::min(end, file.size()) - std::min(*start, file.size()));
        } else {
            PrintTruncated();
        }
        PrintText("\n");
    }
    if (dialogs.size() < count) PrintTruncated();
}

}  // namespace tarsel
