// The resource directory tree: one line per directory, two per data entry, and with -R
// the string tables and dialogs found on the way.
#include "resources/resource_tree.h"

#include <algorithm>

#include "common/options.h"
#include "common/output.h"
#include "common/rva_lookup.h"
#include "resources/dialog_templates.h"
#include "resources/resource_contents.h"
#include "resources/resource_names.h"
#include "resources/resources.h"
#include "resources/string_tables.h"

namespace tarsel {

ResourceDetailRefsRecord ResourceDetailRefs;

void ClearResourceDetailRefs() {
    ResourceDetailRefs = ResourceDetailRefsRecord{};
}

namespace {

int Indent(unsigned depth) {
    return static_cast<int>(4 * depth);
}

void PrintIndent(unsigned depth) {
    Print("%*s", Indent(depth), "");
}

// The label of a directory line: type names at the type level, else the name or the ID.
size_t DirectoryLabel(const ResourceTreeWalk& walk, unsigned depth, uint32_t name,
                      char (&label)[kDirectoryLabelSize]) {
    if (depth == 1 && (name & kResourceHighBit) == 0) {
        if (const char* typeName = ResourceTypeName(name)) {
            return FormatTo(label, sizeof label, "%s", typeName);
        }
    }
    return ResourceNameText(name, walk.data, label, sizeof label);
}

// Notes where the STRING and DIALOG type directories keep their ID entries. Named entries
// come first in the entry array and are passed over: the details show every ID entry.
void NoteDetailDirectory(const ResourceTreeWalk& walk, uint32_t offset,
                         const IMAGE_RESOURCE_DIRECTORY& dir, uint32_t name) {
    if (name != kStringType && name != kDialogType) return;
    uint64_t firstId = uint64_t{offset} + sizeof(IMAGE_RESOURCE_DIRECTORY) +
                       uint64_t{dir.NumberOfNamedEntries} * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY);
    const auto* first = walk.data.At<IMAGE_RESOURCE_DIRECTORY_ENTRY>(firstId);
    if (name == kStringType) {
        ResourceDetailRefs.stringBlocks = first;
        ResourceDetailRefs.stringBlockCount = dir.NumberOfIdEntries;
    } else {
        ResourceDetailRefs.dialogs = first;
        ResourceDetailRefs.dialogCount = dir.NumberOfIdEntries;
    }
}

}  // namespace

ResourceTreeWalk::ResourceTreeWalk(ByteView resourceData)
    : data(resourceData), budget(ListingBudget::OfReads(resourceData.size())) {}

ListingBudget DetailReadBudget(ByteView file) {
    return ListingBudget::OfReads(std::max<uint64_t>(file.size(), 1) - 1);
}

bool ResourceTreeWalk::OnPath(uint32_t offset) const {
    for (unsigned i = 0; i < pathLength; ++i) {
        if (path[i] == offset) return true;
    }
    return false;
}

void PrintNotEntered(Report& out, int indent) {
    Print("%*s[not entered: directory loop or nesting too deep]\n", indent, "");
}

void PrintResourceWorkStop(Report& out, int indent) {
    MarkReportIncomplete();
    Print("%*s[stopped: more resource data than the file holds]\n", indent, "");
}

void PrintResourceDirectory(Report& out, ResourceTreeWalk& walk, uint32_t offset, unsigned depth,
                            uint32_t name) {
    if (depth > kMaxResourceDepth || walk.pathLength > kMaxResourceDepth || walk.OnPath(offset)) {
        PrintNotEntered(LegacyReport(), Indent(depth));
        return;
    }
    const auto* dir = walk.data.At<IMAGE_RESOURCE_DIRECTORY>(offset);
    if (!dir) {
        PrintTruncated(Indent(depth));
        return;
    }
    char label[kDirectoryLabelSize];
    size_t labelLength = DirectoryLabel(walk, depth, name, label);
    uint32_t named = dir->NumberOfNamedEntries;
    uint32_t ids = dir->NumberOfIdEntries;

    if (depth == 1) {
        PrintText("    --------------------------------------------------------------\n");
    }
    PrintIndent(depth);
    Print("ResDir (%s) Entries:%02X (Named:%02X, ID:%02X) ",
          Shown(std::string_view(label, labelLength)), named + ids, named, ids);
    if (dir->MajorVersion != 0 || dir->MinorVersion != 0) {
        Print(" Vers:%u.%02u", dir->MajorVersion.value(), dir->MinorVersion.value());
    }
    if (dir->Characteristics != 0) Print(" Char:%08X", dir->Characteristics.value());
    PrintText("\n");

    if (depth == 1) NoteDetailDirectory(walk, offset, *dir, name);

    walk.path[walk.pathLength++] = offset;
    auto entries = walk.data.Span<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
        uint64_t{offset} + sizeof(IMAGE_RESOURCE_DIRECTORY), named + ids);
    for (const auto& entry : entries) {
        if (walk.budget.Spent()) break;
        PrintResourceEntry(LegacyReport(), walk, entry, depth + 1);
    }
    if (!walk.budget.Spent() && entries.size() < named + ids) PrintTruncated(Indent(depth + 1));
    --walk.pathLength;
}

void PrintResourceEntry(Report& out, ResourceTreeWalk& walk, const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry,
                        unsigned depth) {
    if (!walk.budget.Spend(sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY))) {
        PrintResourceWorkStop(LegacyReport(), Indent(depth));
        return;
    }

    uint32_t offsetToData = entry.OffsetToData;
    if (offsetToData & kResourceHighBit) {
        PrintResourceDirectory(LegacyReport(), walk, offsetToData & ~kResourceHighBit, depth, entry.Name);
        return;
    }

    PrintIndent(depth);
    if (entry.Name & kResourceHighBit) {
        char name[kDataEntryNameSize];
        size_t length = ResourceNameText(entry.Name, walk.data, name, sizeof name);
        Print("Name: %s  DataEntryOffs: %08X\n", Shown(std::string_view(name, length)),
              offsetToData);
    } else {
        Print("ID: %08X  DataEntryOffs: %08X\n", entry.Name.value(), offsetToData);
    }
    const auto* data = walk.data.At<IMAGE_RESOURCE_DATA_ENTRY>(offsetToData);
    if (!data) {
        PrintTruncated(Indent(depth));
        return;
    }
    PrintIndent(depth);
    Print("DataRVA: %05X  DataSize: %05X  CodePage: %X\n", data->OffsetToData.value(),
          data->Size.value(), data->CodePage.value());
}

std::optional<uint32_t> FirstLanguageData(const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry,
                                          ByteView resourceData, uint32_t* size) {
    uint64_t languageDirectory = entry.OffsetToData & ~kResourceHighBit;
    const auto* first = resourceData.At<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
        languageDirectory + sizeof(IMAGE_RESOURCE_DIRECTORY));
    if (!first) return std::nullopt;
    const auto* data = resourceData.At<IMAGE_RESOURCE_DATA_ENTRY>(first->OffsetToData);
    if (!data) return std::nullopt;
    if (size) *size = data->Size;
    return data->OffsetToData.value();
}

std::span<const IMAGE_RESOURCE_DIRECTORY_ENTRY> DetailEntries(
    ByteView resourceData, const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count) {
    if (!first) return {};
    return resourceData.Span<IMAGE_RESOURCE_DIRECTORY_ENTRY>(resourceData.OffsetOf(first), count);
}

void PrintResources(Report& out, const ImageView& image) {
    ClearResourceDetailRefs();
    uint32_t rva = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_RESOURCE).VirtualAddress;
    if (rva == 0) return;
    std::optional<uint64_t> root = RvaToPointer(rva, image);
    if (!root) return;

    Print("Resources (RVA: %X)\n", rva);
    ResourceTreeWalk walk(image.File().From(*root));
    PrintResourceDirectory(LegacyReport(), walk, 0, 0, 0);
    PrintText("\n");
    if (Options.modern) {
        PrintResourceContents(LegacyReport(), image, walk.data);
        return;
    }

    if (!Options.listResourceDetails) return;
    const ResourceDetailRefsRecord& refs = ResourceDetailRefs;
    if (refs.stringBlockCount != 0) {
        PrintText("String Table\n");
        PrintStringTables(LegacyReport(), image, walk.data, refs.stringBlocks, refs.stringBlockCount);
        PrintText("\n");
    }
    if (refs.dialogCount != 0) {
        PrintText("Dialogs\n");
        PrintDialogs(LegacyReport(), image, walk.data, refs.dialogs, refs.dialogCount);
        PrintText("\n");
    }
    PrintText("\n");
}

}  // namespace tarsel
