// The decoded contents of an image's resources, each kind found through its type
// directory and shown for every name and language.
#include "resources/resource_contents.h"

#include <vector>

#include "common/listing_budget.h"
#include "common/output.h"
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
#include "resources/resources.h"
#include "resources/string_table_languages.h"
#include "resources/version_info.h"

namespace tarsel {
namespace {

// One kind of decoded resource: its type, the heading of its -R section (none for the
// blocks that follow the tree directly), the title of each resource and its decoder, which
// returns false once the budget is spent.
struct ContentKind {
    uint32_t type;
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
    {kVersionType, nullptr, "Version Information", Unbudgeted<PrintVersionInfo>},
    {kManifestType, nullptr, "Manifest", Unbudgeted<PrintManifest>},
};

constexpr ContentKind kDetailSections[] = {
    {kMenuType, "Menus", "Menu", Unbudgeted<PrintMenu>},
    {kAcceleratorType, "Accelerators", "Accelerators", Unbudgeted<PrintAccelerators>},
    {kMessageTableType, "Message Tables", "Message Table", PrintMessageTable},
    {kIconGroupType, "Icon Groups", "Icon Group", Unbudgeted<PrintIconGroup>},
    {kCursorGroupType, "Cursor Groups", "Cursor Group", Unbudgeted<PrintCursorGroup>},
};

class ContentPrinter {
public:
    ContentPrinter(const ImageView& image, ByteView resourceData)
        : image_(image), data_(resourceData), budget_(image.File()) {}

    // A resource's bytes, clipped to the file; charged to the budget (false after the note
    // when it is spent).
    bool Load(const ResourceRef& ref, ResourceBytes& r) {
        r.ref = ref;
        std::optional<uint64_t> offset = RvaToPointer(ref.rva, image_);
        if (offset) r.bytes = image_.File().Sub(*offset, ref.size);
        r.complete = offset && r.bytes.size() == ref.size;
        return ChargeResource(r, budget_);
    }

    void Blocks() {
        for (const ContentKind& kind : kBlocksAfterTree) {
            ForEachResource(data_, kind.type, budget_, [&](const ResourceRef& ref) {
                ResourceBytes r;
                if (!Load(ref, r)) return false;
                Print("%s (%s):\n", kind.title, ResourceTitle(ref, data_).c_str());
                bool more = kind.print(LegacyReport(), r, budget_);
                PrintText("\n");
                return more;
            });
        }
    }

    void StringTables() {
        std::vector<ResourceBytes> blocks;
        ForEachResource(data_, kStringType, budget_, [&](const ResourceRef& ref) {
            if (ref.name & kResourceHighBit) return true;  // a block is known by its number only
            ResourceBytes r;
            if (!Load(ref, r)) return false;
            blocks.push_back(r);
            return true;
        });
        PrintStringTablesByLanguage(LegacyReport(), blocks);
    }

    void Dialogs() {
        const ResourceDetailRefsRecord& refs = ResourceDetailRefs;
        if (refs.dialogCount == 0) return;
        PrintText("Dialogs\n");
        PrintDialogs(LegacyReport(), image_, data_, refs.dialogs, refs.dialogCount);
        PrintText("\n");
    }

    void Sections() {
        for (const ContentKind& kind : kDetailSections) {
            bool any = false;
            ForEachResource(data_, kind.type, budget_, [&](const ResourceRef& ref) {
                ResourceBytes r;
                if (!Load(ref, r)) return false;
                if (!any) Print("%s\n", kind.section);
                any = true;
                Print("  %s (%s):\n", kind.title, ResourceTitle(ref, data_).c_str());
                return kind.print(LegacyReport(), r, budget_);
            });
            if (any) PrintText("\n");
        }
    }

private:
    const ImageView& image_;
    ByteView data_;
    ListingBudget budget_;
};

}  // namespace

void PrintResourceContents(Report& out, const ImageView& image, ByteView resourceData) {
    ContentPrinter contents(image, resourceData);
    contents.Blocks();
    if (!Options.listResourceDetails) return;
    contents.StringTables();
    contents.Dialogs();
    contents.Sections();
    PrintText("\n");
}

}  // namespace tarsel
