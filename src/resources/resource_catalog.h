// The resources of one type in every name and language, as the decoders of their contents
// visit them: type, name and language level of the standard tree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/byte_view.h"
#include "common/listing_budget.h"
#include "report/report.h"

namespace tarsel {

// One data entry of the language level.
struct ResourceRef {
    uint32_t name = 0;      // the Name value of the name-level entry
    uint32_t language = 0;  // the Name value of the language-level entry
    uint32_t rva = 0;       // the data entry's OffsetToData
    uint32_t size = 0;
};

// A resource's bytes as far as they lie in the file: `bytes` is clipped to the file, and
// `complete` is false when the data entry's size runs past its end or its RVA lies in no
// section (then `bytes` is empty).
struct ResourceBytes {
    ResourceRef ref;
    ByteView bytes;
    bool complete = true;
};

// Calls `visit` for every data entry below the type directories of the integer type ID
// `type`, in stored order: names, then their languages. Entries that lead somewhere else
// than the next level (a data entry at the name level, a directory at the language level,
// a directory already on the path) are passed over; the tree shows them. Every directory
// and entry read is charged to `budget`; once it is spent the walk stops after the note
// and returns false.
bool ForEachResource(Report& out, ByteView resourceData, uint32_t type, ListingBudget& budget,
                     const std::function<bool(const ResourceRef&)>& visit);

// "ID 1, language 0409", or the name string for a named resource, as the headings show it.
std::string ResourceTitle(const ResourceRef& ref, ByteView resourceData);

// The resource's name (see ReportResourceName) and `language`, as data of its item.
void ReportResourceRef(Report& out, const ResourceRef& ref, ByteView resourceData);

// Charges a decoder's reading of the resource's bytes; false after the work note when the
// budget is spent.
bool ChargeResource(Report& out, const ResourceBytes& r, ListingBudget& budget);

}  // namespace tarsel
