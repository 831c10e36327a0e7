// Group directories: a 6-byte header with the entry count, then 14-byte entries that name
// the ICON or CURSOR resources of the group by ID.
#include "resources/icon_groups.h"

#include "common/le_types.h"
#include "common/output.h"

namespace tarsel {
namespace {

struct GRPICONDIR {
    le16 idReserved;
    le16 idType;
    le16 idCount;
};
static_assert(sizeof(GRPICONDIR) == 6);

struct GRPICONDIRENTRY {
    uint8_t bWidth;
    uint8_t bHeight;
    uint8_t bColorCount;
    uint8_t bReserved;
    le16 wPlanes;
    le16 wBitCount;
    le32 dwBytesInRes;
    le16 nId;
};
static_assert(sizeof(GRPICONDIRENTRY) == 14);

// A cursor's width and height take a word each, and it has no colour count.
struct GRPCURSORDIRENTRY {
    le16 wWidth;
    le16 wHeight;
    le16 wPlanes;
    le16 wBitCount;
    le32 dwBytesInRes;
    le16 nId;
};
static_assert(sizeof(GRPCURSORDIRENTRY) == 14);

template <class Entry, class F>
void ForEachGroupEntry(const ResourceBytes& resource, F&& print) {
    const auto* dir = resource.bytes.At<GRPICONDIR>(0);
    if (!dir) {
        PrintTruncated(4);
        return;
    }
    auto entries = resource.bytes.Span<Entry>(sizeof(GRPICONDIR), dir->idCount);
    for (const Entry& e : entries) print(e);
    if (entries.size() < dir->idCount) PrintTruncated(4);
}

}  // namespace

void PrintIconGroup(Report& out, const ResourceBytes& resource) {
    ForEachGroupEntry<GRPICONDIRENTRY>(resource, [](const GRPICONDIRENTRY& e) {
        Print("    width %u  height %u  colours %u  planes %u  bits %u  size %05X  icon %u\n",
              e.bWidth, e.bHeight, e.bColorCount, e.wPlanes.value(), e.wBitCount.value(),
              e.dwBytesInRes.value(), e.nId.value());
    });
}

void PrintCursorGroup(Report& out, const ResourceBytes& resource) {
    ForEachGroupEntry<GRPCURSORDIRENTRY>(resource, [](const GRPCURSORDIRENTRY& e) {
        Print("    width %u  height %u  planes %u  bits %u  size %05X  cursor %u\n",
              e.wWidth.value(), e.wHeight.value(), e.wPlanes.value(), e.wBitCount.value(),
              e.dwBytesInRes.value(), e.nId.value());
    });
}

}  // namespace tarsel
