// Extended dialog templates: the classic fields, with help IDs, 32-bit control IDs and a
// font that has a weight, an italic flag and a character set.
#include "resources/dialog_ex_templates.h"

#include "common/le_types.h"
#include "common/output.h"
#include "resources/dialog_fields.h"
#include "resources/dialog_format.h"

namespace tarsel {
namespace {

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

struct ExFontHeader {
    le16 pointsize;
    le16 weight;
    uint8_t italic;
    uint8_t charset;
    // followed by the typeface
};
static_assert(sizeof(ExFontHeader) == 6);

bool PrintExControls(ByteView file, TemplateCursor& c, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        c.AlignTo4();
        const auto* item = file.At<DLGITEMTEMPLATEEX>(c.pos());
        if (!item) {
            PrintTruncated(4);
            return false;
        }
        Print("    help ID:        %08X\n", item->helpID.value());
        Print("    style:          %08X\n", item->style.value());
        Print("    extended style: %08X\n", item->exStyle.value());
        PrintRectangle(LegacyReport(), "    ", Signed(item->x), Signed(item->y), Signed(item->cx),
                       Signed(item->cy));
        Print("    id: %u\n", item->id.value());
        c.MoveTo(c.pos() + sizeof(DLGITEMTEMPLATEEX));
        if (!PrintControlField(LegacyReport(), c.Field(true), ControlField::kClass)) return false;
        if (!PrintControlField(LegacyReport(), c.Field(true), ControlField::kTitle)) return false;
        // Here the size of the creation data leaves out its own word.
        uint16_t size;
        if (!c.Word(size)) {
            PrintTruncated(4);
            return false;
        }
        c.MoveTo(c.pos() + size);
        PrintText("\n");
    }
    return true;
}

}  // namespace

uint64_t PrintExTemplateBody(Report& out, ByteView file, uint64_t start) {
    const auto* t = file.At<DLGTEMPLATEEX>(start);
    if (!t) {
        PrintTruncated();
        return file.size();
    }
    Print("  help ID: %08X\n", t->helpID.value());
    Print("  style: %08X\n", t->style.value());
    Print("  extended style: %08X\n", t->exStyle.value());
    Print("  controls: %u\n", t->cDlgItems.value());
    PrintRectangle(LegacyReport(), "  ", Signed(t->x), Signed(t->y), Signed(t->cx), Signed(t->cy));

    TemplateCursor c(file, start + sizeof(DLGTEMPLATEEX));
    if (!PrintMenuClassAndTitle(LegacyReport(), c)) return c.pos();
    if (t->style & DS_SETFONT) {
        const auto* font = file.At<ExFontHeader>(c.pos());
        if (!font) {
            PrintTruncated();
            return c.pos();
        }
        c.MoveTo(c.pos() + sizeof(ExFontHeader));
        TemplateField face = c.Field(false);
        Print("  Font: %u point %s, weight %u, italic %u, charset %u\n", font->pointsize.value(),
              Shown(face.text), font->weight.value(), font->italic, font->charset);
        if (!face.complete) {
            PrintTruncated();
            return c.pos();
        }
    }
    if (PrintExControls(file, c, t->cDlgItems)) PrintText("\n");
    return c.pos();
}

}  // namespace tarsel
