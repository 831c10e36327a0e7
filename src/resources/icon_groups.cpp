// Group directories: a 6-byte header with the entry count, then 14-byte entries that name
// the ICON or CURSOR resources of the group by ID.
#include "resources/icon_groups.h"

#include "common/le_types.h"

namespace tarsel {
namespace {

// Lists the directory of an icon or cursor group. One template reads the common header and walks
// the entries, while the two public functions supply the entry layout and the code that prints one
// entry. Both layouts take 14 bytes and agree from the planes word at offset 4 on, so the size
// checks cannot tell them apart.
struct GRPICONDIR {
    le16 idReserved;
    le16 idType;
    le16 idCount;
};
static_assert(sizeof(GRPICONDIR) == 6);

// The first four bytes are what differs from a cursor entry: 20 20 10 00 is 32 by 32 with 16
// colours here, but would be width 8224 and height 16 there.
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

// Entry cannot be deduced and must be named by the caller. `print` runs inside the item's scope
// and has to end the line itself.
template <class Entry, class F>
void ForEachGroupEntry(Report& out, const ResourceBytes& resource, F&& print) {
    const auto* dir = resource.bytes.At<GRPICONDIR>(0);
    if (!dir) {
        out.Truncated(4);
        return;
    }
    out.Datum("reserved", Value::Uint(dir->idReserved));
    out.Datum("type", Value::Uint(dir->idType));
    out.Datum("count", Value::Uint(dir->idCount));
    auto list = out.List("entries");
    // The stored count is only an upper limit: with a count of 5, a 48-byte resource holds 6 + 3 *
    // 14 bytes, so three entries are listed and the note follows.
    auto entries = resource.bytes.Span<Entry>(sizeof(GRPICONDIR), dir->idCount);
    for (const Entry& e : entries) {
        auto item = out.Item();
        print(e);
    }
    if (entries.size() < dir->idCount) out.Truncated(4);
}

}  // namespace

void PrintIconGroup(Report& out, const ResourceBytes& resource) {
    ForEachGroupEntry<GRPICONDIRENTRY>(out, resource, [&](const GRPICONDIRENTRY& e) {
        // Printed as stored; in an icon directory a width or height of 0 stands for 256.
        out.Field("width", Value::Uint(e.bWidth), "    width %u", e.bWidth);
        out.Field("height", Value::Uint(e.bHeight), "  height %u", e.bHeight);
        out.Field("color_count", Value::Uint(e.bColorCount), "  colours %u", e.bColorCount);
        out.Datum("reserved", Value::Uint(e.bReserved));
        out.Field("planes", Value::Uint(e.wPlanes), "  planes %u", e.wPlanes.value());
        out.Field("bit_count", Value::Uint(e.wBitCount), "  bits %u", e.wBitCount.value());
        out.Field("bytes_in_res", Value::Uint(e.dwBytesInRes), "  size %05X",
                  e.dwBytesInRes.value());
        out.Field("id", Value::Uint(e.nId), "  icon %u\n", e.nId.value());
    });
}

void PrintCursorGroup(Report& out, const ResourceBytes& resource) {
    ForEachGroupEntry<GRPCURSORDIRENTRY>(out, resource, [&](const GRPCURSORDIRENTRY& e) {
        out.Field("width", Value::Uint(e.wWidth), "    width %u", e.wWidth.value());
        out.Field("height", Value::Uint(e.wHeight), "  height %u", e.wHeight.value());
        out.Field("planes", Value::Uint(e.wPlanes), "  planes %u", e.wPlanes.value());
        out.Field("bit_count", Value::Uint(e.wBitCount), "  bits %u", e.wBitCount.value());
        out.Field("bytes_in_res", Value::Uint(e.dwBytesInRes), "  size %05X",
                  e.dwBytesInRes.value());
        out.Field("id", Value::Uint(e.nId), "  cursor %u\n", e.nId.value());
    });
}

}  // namespace tarsel
