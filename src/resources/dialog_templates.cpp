// Dialog templates: the classic form is decoded field by field; the extended form only with
// --modern, otherwise it is marked with its separator alone.
#include "resources/dialog_templates.h"

#include <algorithm>

#include "common/output.h"
#include "common/options.h"
#include "common/rva_lookup.h"
#include "resources/dialog_ex_templates.h"
#include "resources/dialog_fields.h"
#include "resources/dialog_format.h"
#include "resources/resource_tree.h"

namespace tarsel {
namespace {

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
        PrintRectangle(LegacyReport(), "    ", Signed(item->x), Signed(item->y), Signed(item->cx),
                       Signed(item->cy));
        Print("    id: %u\n", item->id.value());
        c.MoveTo(c.pos() + sizeof(DLGITEMTEMPLATE));
        if (!PrintControlField(LegacyReport(), c.Field(true), ControlField::kClass)) return false;
        if (!PrintControlField(LegacyReport(), c.Field(true), ControlField::kTitle)) return false;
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
    if (signature && *signature == kDialogExSignature) {
        return Options.modern ? PrintExTemplateBody(LegacyReport(), file, start) : start + 4;
    }
    const auto* t = file.At<DLGTEMPLATE>(start);
    if (!t) {
        PrintTruncated();
        return file.size();
    }
    Print("  style: %08X\n", t->style.value());
    Print("  extended style: %08X\n", t->dwExtendedStyle.value());
    Print("  controls: %u\n", t->cdit.value());
    PrintRectangle(LegacyReport(), "  ", Signed(t->x), Signed(t->y), Signed(t->cx), Signed(t->cy));

    TemplateCursor c(file, start + sizeof(DLGTEMPLATE));
    if (!PrintMenuClassAndTitle(LegacyReport(), c)) return c.pos();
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

void PrintDialogs(Report& out, const ImageView& image, ByteView resourceData,
                  const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count) {
    ByteView file = image.File();
    ListingBudget budget = DetailReadBudget(file);
    auto dialogs = DetailEntries(resourceData, first, count);
    for (const auto& dialog : dialogs) {
        uint32_t size = 0;
        std::optional<uint32_t> rva = FirstLanguageData(dialog, resourceData, &size);
        std::optional<uint64_t> start;
        if (rva) {
            start = RvaToPointer(*rva, image);
            if (!start) return;
        }
        if (budget.Spent()) {
            PrintResourceWorkStop(LegacyReport(), 2);
            return;
        }
        PrintText("  ====================\n");
        if (start) {
            // With --modern a template is read no further than its data entry's size; the
            // classic dump follows its fields wherever they lead.
            ByteView body = Options.modern ? file.Sub(0, *start + size) : file;
            uint64_t end = PrintTemplateBody(body, *start);
            budget.Spend(std::min(end, file.size()) - std::min(*start, file.size()));
        } else {
            PrintTruncated();
        }
        PrintText("\n");
    }
    if (dialogs.size() < count) PrintTruncated();
}

}  // namespace tarsel
