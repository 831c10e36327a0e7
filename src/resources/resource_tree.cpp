// The resource directory tree: one line per directory, two per data entry, and with -R
// the string tables and dialogs found on the way.
#include "resources/resource_tree.h"

#include <algorithm>

#include "common/options.h"
#include "common/rva_lookup.h"
#include "report/format.h"
#include "report/shown_text.h"
#include "resources/dialog_templates.h"
#include "resources/resource_contents.h"
#include "resources/resource_names.h"
#include "resources/resources.h"
#include "resources/string_tables.h"

namespace tarsel {
namespace {

// Walks the resource directory tree by mutual recursion: a directory prints its line and hands its
// entries on, and an entry either leads back into a directory or ends at a data entry. One
// ResourceTreeWalk is shared by the whole recursion; its path stops loops and its budget stops
// trees that share directories over and over. Directories at depth 1 also leave behind where the
// string and dialog entries lie, so those listings can be printed only after the walk.
// FirstLanguageData and DetailEntries turn such entries into the data they lead to.
int Indent(unsigned depth) {
    return static_cast<int>(4 * depth);
}

// The label of a directory line: type names at the type level, else the name or the ID.
size_t DirectoryLabel(const ResourceTreeWalk& walk, unsigned depth, uint32_t name,
                      char (&label)[kDirectoryLabelSize]) {
    // Only at depth 1 is an integer name a type ID. A type without a known name falls through and
    // is labelled like the other directories.
    if (depth == 1 && (name & kResourceHighBit) == 0) {
        if (const char* typeName = ResourceTypeName(name)) {
            return FormatTo(label, sizeof label, "%s", typeName);
        }
    }
    return ResourceNameText(name, walk.data, label, sizeof label);
}

// Notes where the STRING and DIALOG type directories keep their ID entries. Named entries
// come first in the entry array and are passed over: the details show every ID entry.
void NoteDetailDirectory(ResourceTreeWalk& walk, uint32_t offset,
                         const IMAGE_RESOURCE_DIRECTORY& dir, uint32_t name) {
    if (name != kStringType && name != kDialogType) return;
    // A directory at 0x30 with two named entries has its first ID entry at 0x30 + 16 + 2 * 8 =
    // 0x50.
    uint64_t firstId = uint64_t{offset} + sizeof(IMAGE_RESOURCE_DIRECTORY) +
                       uint64_t{dir.NumberOfNamedEntries} * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
    // Null when that entry lies past the data. The count is stored all the same, so users of the
    // pair must accept a null pointer with a nonzero count, as DetailEntries does.
    const auto* first = walk.data.At<IMAGE_RESOURCE_DIRECTORY_ENTRY>(firstId);
    if (name == kStringType) {
        walk.details.stringBlocks = first;
        walk.details.stringBlockCount = dir.NumberOfIdEntries;
    } else {
        walk.details.dialogs = first;
        walk.details.dialogCount = dir.NumberOfIdEntries;
    }
}

}  // namespace

ResourceTreeWalk::ResourceTreeWalk(ByteView resourceData)
    : data(resourceData), budget(ListingBudget::OfReads(resourceData.size())) {}

ListingBudget DetailReadBudget(ByteView file) {
    // The max keeps an empty file from wrapping around to a huge budget: sizes 0 and 1 both give
    // 0, size 100 gives 99.
    return ListingBudget::OfReads(std::max<uint64_t>(file.size(), 1) - 1);
}

// Compares only with directories still being printed. One that two siblings share is no loop and
// prints under both; the budget bounds such repeats.
bool ResourceTreeWalk::OnPath(uint32_t offset) const {
    for (unsigned i = 0; i < pathLength; ++i) {
        if (path[i] == offset) return true;
    }
    return false;
}

void PrintNotEntered(Report& out, int indent) {
    out.Note(NoteKind::NotEntered, indent, "directory loop or nesting too deep");
}

void PrintResourceWorkStop(Report& out, int indent) {
    out.Note(NoteKind::Stopped, indent, "more resource data than the file holds");
}

void PrintResourceDirectory(Report& out, ResourceTreeWalk& walk, uint32_t offset,
                            unsigned depth, uint32_t name) {
    // This test must come before the push below: path has 33 slots, so a length of 32 still leaves
    // one free, while 33 would write past the array.
    if (depth > kMaxResourceDepth || walk.pathLength > kMaxResourceDepth || walk.OnPath(offset)) {
        PrintNotEntered(out, Indent(depth));
        return;
    }
    const auto* dir = walk.data.At<IMAGE_RESOURCE_DIRECTORY>(offset);
    if (!dir) {
        out.Truncated(Indent(depth));
        return;
    }
    char label[kDirectoryLabelSize];
    size_t labelLength = DirectoryLabel(walk, depth, name, label);
    uint32_t named = dir->NumberOfNamedEntries;
    uint32_t ids = dir->NumberOfIdEntries;
    uint32_t major = dir->MajorVersion;
    uint32_t minor = dir->MinorVersion;
    uint32_t characteristics = dir->Characteristics;

    auto block = out.Block("directory");
    if (depth == 1) {
        out.Raw("    --------------------------------------------------------------\n");
    }
    out.Datum("characteristics", Value::Uint(characteristics));
    out.Datum("time_date_stamp", Value::Stamp(dir->TimeDateStamp.value()));
    out.Datum("major_version", Value::Uint(major));
    out.Datum("minor_version", Value::Uint(minor));
    out.Datum("number_of_named_entries", Value::Uint(named));
    out.Datum("number_of_id_entries", Value::Uint(ids));
    out.Text("%*sResDir (%s) Entries:%02X (Named:%02X, ID:%02X) ", Indent(depth), "",
             Shown(std::string_view(label, labelLength)), named + ids, named, ids);
    if (major != 0 || minor != 0) out.Text(" Vers:%u.%02u", major, minor);
    if (characteristics != 0) out.Text(" Char:%08X", characteristics);
    out.Raw("\n");

    if (depth == 1) NoteDetailDirectory(walk, offset, *dir, name);

    // Pushed before the entries and popped after them. The loop is left with break, not return, so
    // that the pop still happens and the path stays right for the caller's next entry.
    walk.path[walk.pathLength++] = offset;
    // The span may hold fewer entries than the header promises; its size is compared with named +
    // ids after the loop.
    auto entries = walk.data.Span<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
        uint64_t{offset} + sizeof(IMAGE_RESOURCE_DIRECTORY), named + ids);
    auto list = out.List("entries");
    for (const auto& entry : entries) {
        // Once the budget is spent deeper down, each open directory leaves its loop here in turn,
        // and the recursion unwinds without visiting further entries.
        if (walk.budget.Spent()) break;
        PrintResourceEntry(out, walk, entry, depth + 1);
    }
    // A short span means the file ended inside the entry array. When the budget ended the walk,
    // this note is left out.
    if (!walk.budget.Spent() && entries.size() < named + ids) out.Truncated(Indent(depth + 1));
    --walk.pathLength;
}

void PrintResourceEntry(Report& out, ResourceTreeWalk& walk,
                        const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry, unsigned depth) {
    // Charged before anything of the entry is printed, for subdirectories and data entries alike.
    if (!walk.budget.Spend(sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY))) {
        PrintResourceWorkStop(out, Indent(depth));
        return;
    }

    auto item = out.Item();
    uint32_t entryName = entry.Name;
    uint32_t offsetToData = entry.OffsetToData;
    ReportResourceName(out, entryName, walk.data, depth == 1);
    out.Datum("offset_to_data", Value::Uint(offsetToData));
    // The high bit marks a subdirectory and the other 31 bits are its offset from the root:
    // 0x80000030 leads to the directory at 0x30. It keeps this entry's depth, since the entry
    // itself prints no line of its own.
    if (offsetToData & kResourceHighBit) {
        PrintResourceDirectory(out, walk, offsetToData & ~kResourceHighBit, depth, entryName);
        return;
    }

    if (entryName & kResourceHighBit) {
        char name[kDataEntryNameSize];
        size_t length = ResourceNameText(entryName, walk.data, name, sizeof name);
        out.Text("%*sName: %s  DataEntryOffs: %08X\n", Indent(depth), "",
                 Shown(std::string_view(name, length)), offsetToData);
    } else {
        out.Text("%*sID: %08X  DataEntryOffs: %08X\n", Indent(depth), "", entryName, offsetToData);
    }
    // With the high bit clear, the value is the data entry's offset from the root. The
    // OffsetToData inside that data entry is an RVA instead and can't be looked up in walk.data.
    const auto* data = walk.data.At<IMAGE_RESOURCE_DATA_ENTRY>(offsetToData);
    if (!data) {
        out.Truncated(Indent(depth));
        return;
    }
    auto dataEntry = out.Block("data_entry");
    out.Field("offset_to_data", Value::Uint(data->OffsetToData), "%*sDataRVA: %05X", Indent(depth),
              "", data->OffsetToData.value());
    out.Field("size", Value::Uint(data->Size), "  DataSize: %05X", data->Size.value());
    out.Field("code_page", Value::Uint(data->CodePage), "  CodePage: %X\n",
              data->CodePage.value());
    out.Datum("reserved", Value::Uint(data->Reserved));
}

std::optional<uint32_t> FirstLanguageData(const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry,
                                          ByteView resourceData, uint32_t* size,
                                          uint32_t* language) {
    // With OffsetToData 0x80000100 the language directory is at 0x100, and its first entry follows
    // the 16-byte header at 0x110.
    uint64_t languageDirectory = entry.OffsetToData & ~kResourceHighBit;
    const auto* first = resourceData.At<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
        languageDirectory + sizeof(IMAGE_RESOURCE_DIRECTORY));
    if (!first) return std::nullopt;
    // Stored before the data entry is looked up, so it can be set even when the result is empty;
    // size is set only on success.
    if (language) *language = first->Name;
    const auto* data = resourceData.At<IMAGE_RESOURCE_DATA_ENTRY>(first->OffsetToData);
    if (!data) return std::nullopt;
    if (size) *size = data->Size;
    return data->OffsetToData.value();
}

std::span<const IMAGE_RESOURCE_DIRECTORY_ENTRY> DetailEntries(
    ByteView resourceData, const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count) {
    if (!first) return {};
    // Going back from pointer to offset lets Span clip the count to the data.
    return resourceData.Span<IMAGE_RESOURCE_DIRECTORY_ENTRY>(resourceData.OffsetOf(first), count);
}

void PrintResources(Report& out, const ImageView& image) {
    uint32_t rva = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_RESOURCE).VirtualAddress;
    if (rva == 0) return;
    std::optional<uint64_t> root = RvaToPointer(rva, image);
    if (!root) return;

    // Offsets in the tree count from the root directory, so the view must start exactly there.
    ResourceTreeWalk walk(image.File().From(*root));
    {
        // The inner scope closes the "resources" block before the contents or details, which are
        // reported beside it and not inside it.
        auto tree = out.Block("resources");
        out.Field("virtual_address", Value::Uint(rva), "Resources (RVA: %X)\n", rva);
        PrintResourceDirectory(out, walk, 0, 0, 0);
    }
    out.Raw("\n");
    // The decoded contents take the place of the -R listings, so the references noted during the
    // walk go unused here.
    if (Options.modern) {
        PrintResourceContents(out, image, walk.data);
        return;
    }
    const ResourceDetailRefs& refs = walk.details;

    if (!Options.listResourceDetails) return;
    // Tests the count and not the pointer: when the entries lie past the end of the file, the
    // heading still appears and PrintStringTables adds the truncation note.
    if (refs.stringBlockCount != 0) {
        auto list = out.List("string_tables");
        out.Raw("String Table\n");
        PrintStringTables(out, image, walk.data, refs.stringBlocks, refs.stringBlockCount);
        out.Raw("\n");
    }
    if (refs.dialogCount != 0) {
        auto list = out.List("dialogs");
        out.Raw("Dialogs\n");
        PrintDialogs(out, image, walk.data, refs.dialogs, refs.dialogCount);
        out.Raw("\n");
    }
    out.Raw("\n");
}

}  // namespace tarsel
