// The walk over the standard three levels of the tree for one resource type.
#include "resources/resource_catalog.h"

#include "common/pe_format.h"
#include "report/format.h"
#include "report/shown_text.h"
#include "resources/resource_names.h"
#include "resources/resource_tree.h"

namespace tarsel {
namespace {

// The entries of the directory at `offset`, after charging the directory and its entries.
// Empty when it lies outside the data, the budget is spent (see budget.Spent()), or it is
// one of the directories above it.
std::span<const IMAGE_RESOURCE_DIRECTORY_ENTRY> Entries(ByteView data, uint32_t offset,
                                                        std::initializer_list<uint32_t> above,
                                                        ListingBudget& budget) {
    // Checked before the charge, so a directory that points back up its own path costs nothing and
    // isn't read again as a lower level.
    for (uint32_t a : above) {
        if (a == offset) return {};
    }
    const auto* dir = data.At<IMAGE_RESOURCE_DIRECTORY>(offset);
    if (!dir) return {};
    // Named and ID entries lie in one array behind the header, so both counts give its length; the
    // sum is widened before adding.
    uint64_t count = uint64_t{dir->NumberOfNamedEntries} + dir->NumberOfIdEntries;
    auto entries = data.Span<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
        uint64_t{offset} + sizeof(IMAGE_RESOURCE_DIRECTORY), count);
    // Charges the entries that lie in the data, not the stored count: a header that claims 500
    // entries with 3 present pays 16 + 3 * 8 = 40 bytes.
    if (!budget.Spend(sizeof(IMAGE_RESOURCE_DIRECTORY) +
                      entries.size() * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY))) {
        return {};
    }
    return entries;
}

bool StopForBudget(Report& out) {
    PrintResourceWorkStop(out, 2);
    return false;
}

}  // namespace

bool ForEachResource(Report& out, ByteView data, uint32_t type, ListingBudget& budget,
                     const std::function<bool(const ResourceRef&)>& visit) {
    // The budget is shared between walks; one used up earlier ends this walk without a second
    // note.
    if (budget.Spent()) return false;
    for (const auto& typeEntry : Entries(data, 0, {}, budget)) {
        // No break after a match, so a second entry with the same type ID is walked too.
        if (typeEntry.Name != type) continue;
        if (!(typeEntry.OffsetToData & kResourceHighBit)) continue;
        uint32_t typeDir = typeEntry.OffsetToData & ~kResourceHighBit;
        for (const auto& nameEntry : Entries(data, typeDir, {0}, budget)) {
            if (!(nameEntry.OffsetToData & kResourceHighBit)) continue;
            uint32_t nameDir = nameEntry.OffsetToData & ~kResourceHighBit;
            for (const auto& langEntry : Entries(data, nameDir, {0, typeDir}, budget)) {
                if (langEntry.OffsetToData & kResourceHighBit) continue;
                // The entry's offset counts from the start of the resource data, but the
                // OffsetToData inside the data entry is an RVA, which the visitor has to map to
                // the file.
                const auto* entry = data.At<IMAGE_RESOURCE_DATA_ENTRY>(langEntry.OffsetToData);
                if (!entry) continue;
                ResourceRef ref{nameEntry.Name, langEntry.Name, entry->OffsetToData,
                                entry->Size};
                // A visitor that stops the walk writes its own note first, so none is added here.
                if (!visit(ref)) return false;
            }
            // Entries gives an empty span for a spent budget as for an empty directory, so each
            // level asks the budget after its loop.
            if (budget.Spent()) return StopForBudget(out);
        }
        if (budget.Spent()) return StopForBudget(out);
    }
    if (budget.Spent()) return StopForBudget(out);
    return true;
}

std::string ResourceTitle(const ResourceRef& ref, ByteView resourceData) {
    char language[32];
    FormatTo(language, sizeof language, ", language %04X", ref.language);
    if (ref.name & kResourceHighBit) {
        char name[kDataEntryNameSize];
        size_t length = ResourceNameText(ref.name, resourceData, name, sizeof name);
        return Shown(std::string_view(name, length)) + std::string(language);
    }
    char id[32];
    // Decimal here, where ResourceNameText gives hexadecimal: ID 16 is "ID 16" in a title and "10"
    // there.
    FormatTo(id, sizeof id, "ID %u", ref.name);
    return id + std::string(language);
}

void ReportResourceRef(Report& out, const ResourceRef& ref, ByteView resourceData) {
    ReportResourceName(out, ref.name, resourceData, false);
    out.Datum("language", Value::Uint(ref.language));
}

bool ChargeResource(Report& out, const ResourceBytes& r, ListingBudget& budget) {
    // The size clipped to the file is charged, so a huge stored size alone can't spend the budget.
    if (budget.Spend(r.bytes.size())) return true;
    PrintResourceWorkStop(out, 2);
    return false;
}

}  // namespace tarsel
