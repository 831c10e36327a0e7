// The walk over the resource directory tree, and the lookups that the string-table and
// dialog dumps share with it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/byte_view.h"
#include "common/listing_budget.h"
#include "common/pe_format.h"
#include "report/report.h"

namespace tarsel {

// Directories nest at most this deep below the root (a standard tree has three levels).
constexpr unsigned kMaxResourceDepth = 32;

// Where the walk found the STRING and DIALOG type directories: each directory's first ID
// entry (named entries are passed over) and its NumberOfIdEntries. The pointers lie in the
// walk's view.
struct ResourceDetailRefs {
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* stringBlocks = nullptr;
    uint32_t stringBlockCount = 0;
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* dialogs = nullptr;
    uint32_t dialogCount = 0;
};

// One walk over a tree. All offsets are relative to the root directory, the first byte of
// `data`, which runs to the end of the file.
struct ResourceTreeWalk {
    explicit ResourceTreeWalk(ByteView resourceData);

    ByteView data;
    // Each entry visited is charged its 8 bytes. A sound tree stores each entry once, in 8
    // bytes of its own, so it never visits more than the data can hold; only directories
    // that are shared many times over can exhaust the budget.
    ListingBudget budget;
    // Offsets of the directories from the root down to the one being printed.
    uint32_t path[kMaxResourceDepth + 1] = {};
    unsigned pathLength = 0;
    // What the type level held for the string-table and dialog listings.
    ResourceDetailRefs details;

    bool OnPath(uint32_t offset) const;
};

// Reports the directory at `offset` as the block "directory" (its line, then every entry in
// the list "entries") at `depth`; `name` is the Name value of the entry that led to it (0
// for the root). A directory already on the path from the root, or deeper than
// kMaxResourceDepth, gets the not-entered note instead.
void PrintResourceDirectory(Report& out, ResourceTreeWalk& walk, uint32_t offset,
                            unsigned depth, uint32_t name);

// Reports one entry at `depth` as an item of its directory's "entries": its name, and the
// block "directory" of its subdirectory or "data_entry" of its data entry.
void PrintResourceEntry(Report& out, ResourceTreeWalk& walk,
                        const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry, unsigned depth);

// The RVA of a resource's bytes in its first language: the entry's OffsetToData (bits 0-30)
// is taken as its language directory, the OffsetToData of that directory's first entry as a
// data entry. None when either lies outside the file. With `size`, the data entry's Size
// is stored there too, with `language` the Name value of the language entry.
std::optional<uint32_t> FirstLanguageData(const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry,
                                          ByteView resourceData, uint32_t* size = nullptr,
                                          uint32_t* language = nullptr);

// The `count` entries from `first` (an entry inside `resourceData`, or null), clipped to the
// file: fewer than `count` when they run past its end.
std::span<const IMAGE_RESOURCE_DIRECTORY_ENTRY> DetailEntries(
    ByteView resourceData, const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count);

// The budget of a details walk over the string blocks or dialog templates that the tree's
// entries lead to: one read fewer than the file holds bytes. In a sound image they lie apart,
// so together they read less than the file; the walk stops once it has read as many bytes.
ListingBudget DetailReadBudget(ByteView file);

// The note printed in place of a subdirectory that is already being printed further up
// the tree, or that lies deeper than kMaxResourceDepth.
void PrintNotEntered(Report& out, int indent);

// The note printed where a walk stops because it has visited more resource data than the
// file holds (only structures shared over and over can make it do so).
void PrintResourceWorkStop(Report& out, int indent);

}  // namespace tarsel
