// Resource names: the type name table and the UTF-16 to UTF-8 conversion of name strings.
#include "resources/resource_names.h"

#include <algorithm>
#include <cstring>

#include "common/name_tables.h"
#include "common/options.h"
#include "report/format.h"

namespace tarsel {
namespace {

// Indexed by the type ID.
// clang-format off
constexpr const char* kResourceTypeNames[] = {
    "???_0",        "CURSOR",       "BITMAP",       "ICON",         "MENU",         //  0 -  4
    "DIALOG",       "STRING",       "FONTDIR",      "FONT",         "ACCELERATORS", //  5 -  9
    "RCDATA",       "MESSAGETABLE", "GROUP_CURSOR", "???_13",       "GROUP_ICON",   // 10 - 14
    "???_15",       "VERSION",      "DLGINCLUDE",   "???_18",       "PLUGPLAY",     // 15 - 19
    "VXD",          "ANICURSOR",    "ANIICON",      "???_23",       "MANIFEST",     // 20 - 24
};
// clang-format on
static_assert(std::size(kResourceTypeNames) == 25);

// With --modern, the published types that the table above leaves unnamed.
constexpr NamedValue kModernExtraResourceTypeNames[] = {
    {23, "HTML"},
};

constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The UTF-8 bytes of one code point (below 0x110000) into seq; returns their number.
size_t EncodeUtf8(uint32_t cp, char seq[4]) {
    if (cp < 0x80) {
        seq[0] = static_cast<char>(cp);
        return 1;
    }
    // Two bytes hold 11 bits, 5 in the lead byte and 6 in the next: U+00E9 gives C3 A9.
    if (cp < 0x800) {
        seq[0] = static_cast<char>(0xC0 | (cp >> 6));
        seq[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // Three bytes hold 16 bits, as 4 + 6 + 6: U+20AC gives E2 82 AC.
    if (cp < 0x10000) {
        seq[0] = static_cast<char>(0xE0 | (cp >> 12));
        seq[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        seq[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    // Four bytes hold 21 bits, as 3 + 6 + 6 + 6: U+1F600 gives F0 9F 98 80.
    seq[0] = static_cast<char>(0xF0 | (cp >> 18));
    seq[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    seq[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    seq[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The code point that starts at units[i], moving i past its last code unit.
uint32_t NextCodePoint(std::span<const le16> units, size_t& i) {
    uint32_t cp = units[i];
    if (IsHighSurrogate(cp) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
        // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
        // Leaves i on the low surrogate; the caller's own ++i then steps past it.
        ++i;
    } else if (IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
        // Only the lone surrogate is consumed, so the unit after it is still read as a character
        // of its own.
        cp = kReplacementCharacter;
    }
    return cp;
}

}  // namespace

const char* ResourceTypeName(uint32_t id) {
    // Asked first, because the main table has a placeholder for 23 that would otherwise be
    // returned in place of "HTML".
    if (Options.modern) {
        if (const char* name = NameOf(kModernExtraResourceTypeNames, id, nullptr)) return name;
    }
    return NameAt(kResourceTypeNames, id, nullptr);
}

void AppendCodePoint(std::string& out, uint32_t cp) {
    char seq[4];
    // The length is passed because seq has no terminator.
    out.append(seq, EncodeUtf8(cp, seq));
}

void AppendUtf8(std::string& out, std::span<const le16> units) {
    for (size_t i = 0; i < units.size(); ++i) AppendCodePoint(out, NextCodePoint(units, i));
}

size_t Utf16ToUtf8(std::span<const le16> units, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    // One byte is kept for the terminator. As used never exceeds room, the subtraction below can't
    // wrap.
    size_t room = capacity - 1;
    size_t used = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t cp = NextCodePoint(units, i);
        char seq[4];
        size_t n = EncodeUtf8(cp, seq);
        // Stops rather than skips, so no later, shorter character follows a gap. With capacity 4,
        // "a" and U+20AC leave room for 3 bytes: "a" takes 1, the next needs 3 of the remaining 2,
        // and the result is "a".
        if (n > room - used) break;
        std::memcpy(out + used, seq, n);
        used += n;
    }
    out[used] = '\0';
    return used;
}

bool ResourceNameUnits(uint32_t name, ByteView resourceData, uint64_t maxUnits,
                       std::span<const le16>& units, uint16_t& length) {
    uint64_t offset = name & ~kResourceHighBit;
    const le16* stored = resourceData.At<le16>(offset);
    // On failure units and length stay unset, so callers must not read them.
    if (!stored) return false;
    // Keeps the stored length even when units comes out shorter, through maxUnits or the end of
    // the data; the string itself starts 2 bytes on, after this word.
    length = *stored;
    units = resourceData.Span<le16>(offset + 2, std::min<uint64_t>(length, maxUnits));
    return true;
}

size_t ResourceNameText(uint32_t name, ByteView resourceData, char* buffer, size_t size) {
    if ((name & kResourceHighBit) == 0) return FormatTo(buffer, size, "%X", name);
    // Every code unit gives at least one byte, so no more than `size` of them can show.
    std::span<const le16> units;
    uint16_t length;
    if (!ResourceNameUnits(name, resourceData, size, units, length)) {
        return FormatTo(buffer, size, "%s", kNullText);
    }
    // A name too long for the buffer is cut at a whole character.
    return Utf16ToUtf8(units, buffer, size);
}

void ReportResourceName(Report& out, uint32_t name, ByteView resourceData, bool typeLevel) {
    if ((name & kResourceHighBit) == 0) {
        out.Datum("id", typeLevel ? Value::Enum(name, ResourceTypeName(name)) : Value::Uint(name));
        return;
    }
    // Reported before the string is looked up, so the offset shows even when it leads outside the
    // data.
    out.Datum("name_offset", Value::Uint(name & ~kResourceHighBit));
    std::span<const le16> units;
    uint16_t length;
    if (ResourceNameUnits(name, resourceData, kDataEntryNameSize, units, length)) {
        out.Datum("name_length", Value::Uint(length));
        // The raw units are kept, so unpaired surrogates survive here that the text form replaces.
        out.Datum("name_utf16", Value::Bytes(units.data(), units.size_bytes()));
    }
}

}  // namespace tarsel
