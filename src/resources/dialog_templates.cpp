// Dialog templates: the classic form is decoded field by field; the extended form only with
// --modern, otherwise it is marked with its separator alone. With --modern every dialog of
// every name and language is decoded (PrintDialogResource), the classic listing shows the
// first language of each ID.
#include "resources/dialog_templates.h"

#include <algorithm>

#include "common/options.h"
#include "common/rva_lookup.h"
#include "report/shown_text.h"
#include "resources/dialog_ex_templates.h"
#include "resources/dialog_fields.h"
#include "resources/dialog_format.h"
#include "resources/resource_names.h"
#include "resources/resource_tree.h"

namespace tarsel {
namespace {

// Reports the controls of a classic template from the cursor on as the list "items";
// false after the note when one runs past the end of the file.
bool PrintControls(Report& out, ByteView file, TemplateCursor& c, uint32_t count) {
    auto list = out.List("items");
    for (uint32_t i = 0; i < count; ++i) {
        c.AlignTo4();
        const auto* item = file.At<DLGITEMTEMPLATE>(c.pos());
        if (!item) {
            out.Truncated(4);
            return false;
        }
        auto control = out.Item();
        out.Field("style", Value::Uint(item->style), "    style:          %08X\n",
                  item->style.value());
        out.Field("extended_style", Value::Uint(item->dwExtendedStyle),
                  "    extended style: %08X\n", item->dwExtendedStyle.value());
        PrintRectangle(out, "    ", Signed(item->x), Signed(item->y), Signed(item->cx),
                       Signed(item->cy));
        out.Field("id", Value::Uint(item->id), "    id: %u\n", item->id.value());
        c.MoveTo(c.pos() + sizeof(DLGITEMTEMPLATE));
        if (!PrintControlField(out, c.Field(true), ControlField::kClass)) return false;
        if (!PrintControlField(out, c.Field(true), ControlField::kTitle)) return false;
        // The creation data's size counts the size word itself.
        uint64_t sizeWord = c.pos();
        uint16_t size;
        if (!c.Word(size)) {
            out.Truncated(4);
            return false;
        }
        out.Datum("creation_data_size", Value::Uint(size));
        c.MoveTo(sizeWord + (size != 0 ? size : 2));
        out.Raw("\n");
    }
    return true;
}

// Reports the body of the template at `start` (all but its separator and its closing empty
// line); returns the offset where it ends.
uint64_t PrintTemplateBody(Report& out, ByteView file, uint64_t start) {
    const le16* signature = file.At<le16>(start + 2);
    if (signature) out.Datum("extended", Value::Bool(*signature == kDialogExSignature));
    if (signature && *signature == kDialogExSignature) {
        return Options.modern ? PrintExTemplateBody(out, file, start) : start + 4;
    }
    const auto* t = file.At<DLGTEMPLATE>(start);
    if (!t) {
        out.Truncated();
        return file.size();
    }
    out.Field("style", Value::Uint(t->style), "  style: %08X\n", t->style.value());
    out.Field("extended_style", Value::Uint(t->dwExtendedStyle), "  extended style: %08X\n",
              t->dwExtendedStyle.value());
    out.Field("item_count", Value::Uint(t->cdit), "  controls: %u\n", t->cdit.value());
    PrintRectangle(out, "  ", Signed(t->x), Signed(t->y), Signed(t->cx), Signed(t->cy));

    TemplateCursor c(file, start + sizeof(DLGTEMPLATE));
    if (!PrintMenuClassAndTitle(out, c)) return c.pos();
    if (t->style & DS_SETFONT) {
        uint16_t points;
        if (!c.Word(points)) {
            out.Truncated();
            return c.pos();
        }
        TemplateField face = c.Field(false);
        auto font = out.Block("font");
        out.Datum("point_size", Value::Uint(points));
        out.Datum("typeface_utf16", Value::Bytes(face.units.data(), face.units.size_bytes()));
        out.Text("  Font: %u point %s\n", points, Shown(face.text));
        if (!face.complete) {
            out.Truncated();
            return c.pos();
        }
    }
    if (PrintControls(out, file, c, t->cdit)) out.Raw("\n");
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
        uint32_t language = 0;
        std::optional<uint32_t> rva = FirstLanguageData(dialog, resourceData, &size, &language);
        std::optional<uint64_t> start;
        if (rva) {
            start = RvaToPointer(*rva, image);
            if (!start) return;
        }
        if (budget.Spent()) {
            PrintResourceWorkStop(out, 2);
            return;
        }
        auto item = out.Item();
        ReportResourceName(out, dialog.Name, resourceData, false);
        out.Raw("  ====================\n");
        if (start) {
            out.Datum("language", Value::Uint(language));
            // The classic dump follows a template's fields wherever they lead.
            uint64_t end = PrintTemplateBody(out, file, *start);
            budget.Spend(std::min(end, file.size()) - std::min(*start, file.size()));
        } else {
            out.Truncated();
        }
        out.Raw("\n");
    }
    if (dialogs.size() < count) out.Truncated();
}

void PrintDialogResource(Report& out, const ImageView& image, const ResourceBytes& resource) {
    std::optional<uint64_t> start = RvaToPointer(resource.ref.rva, image);
    if (!start) {
        out.Truncated();
        return;
    }
    // Offsets stay those of the file, so that controls are aligned as the classic dump
    // aligns them; the view ends with the data entry's size.
    PrintTemplateBody(out, image.File().Sub(0, *start + resource.ref.size), *start);
}

}  // namespace tarsel
