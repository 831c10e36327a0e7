// The parts that the classic and the extended dialog templates share: their variable
// fields (empty, an ordinal, or a string), the cursor that reads them, and the lines that
// show a rectangle and the fields.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/byte_view.h"
#include "common/le_types.h"
#include "report/report.h"
#include "resources/resource_reader.h"

namespace tarsel {

// A variable field of a template: empty, an ordinal, or a zero-terminated UTF-16 string.
struct TemplateField {
    enum Kind { kEmpty, kOrdinal, kString } kind = kEmpty;
    uint16_t ordinal = 0;
    // The low byte of each code unit; with --modern the code units converted to UTF-8.
    std::string text;
    // The code units of a string as stored (without the terminator).
    std::span<const le16> units;
    bool complete = true;  // false when the field runs past the end of the file
};

// Reads the words of a template at increasing file offsets.
class TemplateCursor {
public:
    TemplateCursor(ByteView file, uint64_t pos) : file_(file), pos_(pos) {}

    uint64_t pos() const { return pos_; }
    void MoveTo(uint64_t pos) { pos_ = pos; }
    void AlignTo4() { pos_ = Align4(pos_); }

    // The next word; false, without moving, at the end of the file.
    bool Word(uint16_t& w) {
        const le16* p = file_.At<le16>(pos_);
        if (!p) return false;
        w = *p;
        pos_ += 2;
        return true;
    }

    // The next field; with `ordinals` false a first word of 0xFFFF starts a string.
    TemplateField Field(bool ordinals);

private:
    ByteView file_;
    uint64_t pos_;
};

// The line of a rectangle; x, y, cx and cy as data.
void PrintRectangle(Report& out, const char* indent, int16_t x, int16_t y, int16_t cx,
                    int16_t cy);

inline int16_t Signed(le16 v) {
    return static_cast<int16_t>(v.value());
}

// A field's value as data: an ordinal as `ordinalKey`, a string as `textKey` (its code
// units as stored); nothing for an empty field or an ordinal cut short.
void ReportTemplateField(Report& out, const TemplateField& f, const char* ordinalKey,
                         const char* textKey);

// The menu, class and title fields that follow the header of either template (as
// `menu_ordinal` or `menu_utf16`, `class_ordinal` or `class_utf16`, and `title_utf16`);
// false when the template ends inside them (after the note).
bool PrintMenuClassAndTitle(Report& out, TemplateCursor& c);

enum class ControlField { kClass, kTitle };

// The class or title field of a control (`class_ordinal` or `class_utf16`, `title_ordinal`
// or `title_utf16`); false after the note when it runs past the end. With --modern a class
// ordinal of a predefined window class (0x0080 BUTTON to 0x0085 COMBOBOX) shows its name in
// parentheses, and `class_ordinal` is an enumeration with that name.
bool PrintControlField(Report& out, const TemplateField& f, ControlField which);

}  // namespace tarsel
