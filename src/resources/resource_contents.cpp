// The decoded contents of an image's resources, each kind found through its type
// directory and shown for every name and language.
#include "resources/resource_contents.h"

#include <optional>
#include <string>
#include <vector>

#include "common/listing_budget.h"
#include "common/options.h"
#include "common/rva_lookup.h"
#include "resources/accelerators.h"
#include "resources/dialog_templates.h"
#include "resources/icon_groups.h"
#include "resources/manifest_text.h"
#include "resources/menus.h"
#include "resources/message_tables.h"
#include "resources/resource_catalog.h"
#include "resources/resource_names.h"
#include "resources/resource_tree.h"
#include "resources/string_table_languages.h"
#include "resources/version_info.h"

namespace tarsel {
namespace {

// One kind of decoded resource: its type, the key of its list, the heading of its -R
// section (none for the blocks that follow the tree directly), the title of each resource
// and its decoder, which returns false once the budget is spent.
struct ContentKind {
    uint32_t type;
    const char* key;
    const char* section;
    const char* title;
    bool (*print)(Report&, const ResourceBytes&, ListingBudget&);
};

template <void (*Decoder)(Report&, const ResourceBytes&)>
bool Unbudgeted(Report& out, const ResourceBytes& r, ListingBudget&) {
    Decoder(out, r);
    return true;
}

constexpr ContentKind kBlocksAfterTree[] = {
    {kVersionType, "version_info", nullptr, "Version Information", Unbudgeted<PrintVersionInfo>},
    {kManifestType, "manifests", nullptr, "Manifest", Unbudgeted<PrintManifest>},
};

constexpr ContentKind kDetailSections[] = {
    {kMenuType, "menus", "Menus", "Menu", Unbudgeted<PrintMenu>},
    {kAcceleratorType, "accelerators", "Accelerators", "Accelerators",
     Unbudgeted<PrintAccelerators>},
    {kMessageTableType, "message_tables", "Message Tables", "Message Table", PrintMessageTable},
    {kIconGroupType, "icon_groups", "Icon Groups", "Icon Group", Unbudgeted<PrintIconGroup>},
    {kCursorGroupType, "cursor_groups", "Cursor Groups", "Cursor Group",
     Unbudgeted<PrintCursorGroup>},
};

class ContentPrinter {
public:
    ContentPrinter(Report& out, const ImageView& image, ByteView resourceData)
        : out_(out), image_(image), data_(resourceData), budget_(image.File()) {}

    // A resource's bytes, clipped to the file; charged to the budget (false after the note
    // when it is spent).
    bool Load(const ResourceRef& ref, ResourceBytes& r) {
        r.ref = ref;
        std::optional<uint64_t> offset = RvaToPointer(ref.rva, image_);
        if (offset) r.bytes = image_.File().Sub(*offset, ref.size);
        r.complete = offset && r.bytes.size() == ref.size;
        return ChargeResource(out_, r, budget_);
    }

    // A resource's title, its name charged to the budget of names printed: many entries can
    // share one name directory, so the titles could otherwise outgrow the file (empty after
    // the note when the budget is spent).
    std::optional<std::string> Title(const ResourceRef& ref) {
        std::string title = ResourceTitle(ref, data_);
        if (budget_.SpendText(title.size())) return title;
        PrintResourceWorkStop(out_, 2);
        return std::nullopt;
    }

    void Blocks() {
        for (const ContentKind& kind : kBlocksAfterTree) {
            std::optional<Scope> list;
            ForEachResource(out_, data_, kind.type, budget_, [&](const ResourceRef& ref) {
                ResourceBytes r;
                if (!Load(ref, r)) return false;
                std::optional<std::string> title = Title(ref);
                if (!title) return false;
                if (!list) list.emplace(out_.List(kind.key));
                auto item = out_.Item();
                ReportResourceRef(out_, ref, data_);
                out_.Text("%s (%s):\n", kind.title, title->c_str());
                bool more = kind.print(out_, r, budget_);
                out_.Raw("\n");
                return more;
            });
        }
    }

    void StringTables() {
        std::vector<ResourceBytes> blocks;
        ForEachResource(out_, data_, kStringType, budget_, [&](const ResourceRef& ref) {
            if (ref.name & kResourceHighBit) return true;  // a block is known by its number only
            ResourceBytes r;
            if (!Load(ref, r)) return false;
            blocks.push_back(r);
            return true;
        });
        PrintStringTablesByLanguage(out_, blocks);
    }

    // Every dialog in every name and language, each under its title.
    void Dialogs() {
        std::optional<Scope> list;
        ForEachResource(out_, data_, kDialogType, budget_, [&](const ResourceRef& ref) {
            ResourceBytes r;
            if (!Load(ref, r)) return false;
            std::optional<std::string> title = Title(ref);
            if (!title) return false;
            if (!list) {
                list.emplace(out_.List("dialogs"));
                out_.Raw("Dialogs\n");
            }
            auto item = out_.Item();
            ReportResourceRef(out_, ref, data_);
            out_.Text("  Dialog (%s):\n", title->c_str());
            PrintDialogResource(out_, image_, r);
            out_.Raw("\n");
            return true;
        });
        if (list) out_.Raw("\n");
    }

    void Sections() {
        for (const ContentKind& kind : kDetailSections) {
            std::optional<Scope> list;
            ForEachResource(out_, data_, kind.type, budget_, [&](const ResourceRef& ref) {
                ResourceBytes r;
                if (!Load(ref, r)) return false;
                std::optional<std::string> title = Title(ref);
                if (!title) return false;
                if (!list) {
                    list.emplace(out_.List(kind.key));
                    out_.Text("%s\n", kind.section);
                }
                auto item = out_.Item();
                ReportResourceRef(out_, ref, data_);
                out_.Text("  %s (%s):\n", kind.title, title->c_str());
                return kind.print(out_, r, budget_);
            });
            if (list) out_.Raw("\n");
        }
    }

private:
    Report& out_;
    const ImageView& image_;
    ByteView data_;
    ListingBudget budget_;
};

}  // namespace

void PrintResourceContents(Report& out, const ImageView& image, ByteView resourceData) {
    ContentPrinter contents(out, image, resourceData);
    contents.Blocks();
    if (!Options.listResourceDetails) return;
    contents.StringTables();
    contents.Dialogs();
    contents.Sections();
    out.Raw("\n");
}

}  // namespace tarsel
