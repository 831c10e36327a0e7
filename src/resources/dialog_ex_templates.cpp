// Extended dialog templates: the classic fields, with help IDs, 32-bit control IDs and a
// font that has a weight, an italic flag and a character set.
#include "resources/dialog_ex_templates.h"

#include "common/le_types.h"
#include "report/shown_text.h"
#include "resources/dialog_fields.h"
#include "resources/dialog_format.h"

namespace tarsel {
namespace {

// Decodes an extended dialog template: the fixed header, the menu, class and title fields, the
// font if the style asks for one, then the controls. One cursor runs through all of it, and since
// the variable fields decide where the next part starts, the parts must be read in stored order.
// When a part does not fit, a truncation note is written and decoding stops, with everything read
// before it already reported.
struct DLGTEMPLATEEX {
    le16 dlgVer;
    le16 signature;
    le32 helpID;
    le32 exStyle;
    le32 style;
    le16 cDlgItems;
    le16 x, y, cx, cy;  // signed
    // followed by the menu, class and title fields, and with DS_SETFONT the font
};
static_assert(sizeof(DLGTEMPLATEEX) == 26);

struct DLGITEMTEMPLATEEX {
    le32 helpID;
    le32 exStyle;
    le32 style;
    le16 x, y, cx, cy;  // signed
    le32 id;
    // followed by the class and title fields and the creation data
};
static_assert(sizeof(DLGITEMTEMPLATEEX) == 24);

// Six bytes, where the classic template stores only the point size word before the typeface.
struct ExFontHeader {
    le16 pointsize;
    le16 weight;
    uint8_t italic;
    uint8_t charset;
    // followed by the typeface
};
static_assert(sizeof(ExFontHeader) == 6);

bool PrintExControls(Report& out, ByteView file, TemplateCursor& c, uint32_t count) {
    auto list = out.List("items");
    for (uint32_t i = 0; i < count; ++i) {
        // The boundary is a multiple of 4 in the file, not in the template: a cursor at 0x1236
        // moves to 0x1238.
        c.AlignTo4();
        const auto* item = file.At<DLGITEMTEMPLATEEX>(c.pos());
        if (!item) {
            out.Truncated(4);
            return false;
        }
        auto control = out.Item();
        out.Field("help_id", Value::Uint(item->helpID), "    help ID:        %08X\n",
                  item->helpID.value());
        out.Field("style", Value::Uint(item->style), "    style:          %08X\n",
                  item->style.value());
        out.Field("extended_style", Value::Uint(item->exStyle), "    extended style: %08X\n",
                  item->exStyle.value());
        PrintRectangle(out, "    ", Signed(item->x), Signed(item->y), Signed(item->cx),
                       Signed(item->cy));
        out.Field("id", Value::Uint(item->id), "    id: %u\n", item->id.value());
        // At() does not move the cursor, so the 24 header bytes are stepped over here to reach the
        // class field.
        c.MoveTo(c.pos() + sizeof(DLGITEMTEMPLATEEX));
        if (!PrintControlField(out, c.Field(true), ControlField::kClass)) return false;
        if (!PrintControlField(out, c.Field(true), ControlField::kTitle)) return false;
        // Here the size of the creation data leaves out its own word.
        uint16_t size;
        if (!c.Word(size)) {
            out.Truncated(4);
            return false;
        }
        out.Datum("creation_data_size", Value::Uint(size));
        // The cursor already stands past the size word, so a word at 0x100 with size 6 puts it at
        // 0x108. A size that leads past the end is noticed only when the next control is read.
        c.MoveTo(c.pos() + size);
        out.Raw("\n");
    }
    return true;
}

}  // namespace

// Returns the file size when the header does not fit, otherwise the cursor's position, also after
// a truncation. Creation data of the last control can put that position past the end, so callers
// must clamp it.
uint64_t PrintExTemplateBody(Report& out, ByteView file, uint64_t start) {
    const auto* t = file.At<DLGTEMPLATEEX>(start);
    if (!t) {
        out.Truncated();
        return file.size();
    }
    out.Datum("dlg_ver", Value::Uint(t->dlgVer));
    out.Datum("signature", Value::Uint(t->signature));
    out.Field("help_id", Value::Uint(t->helpID), "  help ID: %08X\n", t->helpID.value());
    out.Field("style", Value::Uint(t->style), "  style: %08X\n", t->style.value());
    out.Field("extended_style", Value::Uint(t->exStyle), "  extended style: %08X\n",
              t->exStyle.value());
    out.Field("item_count", Value::Uint(t->cDlgItems), "  controls: %u\n",
              t->cDlgItems.value());
    PrintRectangle(out, "  ", Signed(t->x), Signed(t->y), Signed(t->cx), Signed(t->cy));

    TemplateCursor c(file, start + sizeof(DLGTEMPLATEEX));
    if (!PrintMenuClassAndTitle(out, c)) return c.pos();
    // The font is stored only with this style bit. Reading it without the bit would take the bytes
    // of the first control for a font.
    if (t->style & DS_SETFONT) {
        const auto* font = file.At<ExFontHeader>(c.pos());
        if (!font) {
            out.Truncated();
            return c.pos();
        }
        c.MoveTo(c.pos() + sizeof(ExFontHeader));
        // A typeface is never an ordinal, so a first word of 0xFFFF counts as a character.
        TemplateField face = c.Field(false);
        auto block = out.Block("font");
        out.Datum("point_size", Value::Uint(font->pointsize));
        out.Datum("weight", Value::Uint(font->weight));
        out.Datum("italic", Value::Uint(font->italic));
        out.Datum("charset", Value::Uint(font->charset));
        out.Datum("typeface_utf16", Value::Bytes(face.units.data(), face.units.size_bytes()));
        out.Text("  Font: %u point %s, weight %u, italic %u, charset %u\n",
                 font->pointsize.value(), Shown(face.text), font->weight.value(), font->italic,
                 font->charset);
        // Tested only after the output, so that a typeface cut short is still shown before the
        // note.
        if (!face.complete) {
            out.Truncated();
            return c.pos();
        }
    }
    if (PrintExControls(out, file, c, t->cDlgItems)) out.Raw("\n");
    return c.pos();
}

}  // namespace tarsel
