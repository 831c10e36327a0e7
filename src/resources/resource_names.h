// Text forms of resource directory names: type names by ID, IDs in hexadecimal, and name
// strings converted from UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/byte_view.h"
#include "common/le_types.h"
#include "report/report.h"

namespace tarsel {

// Buffer sizes of the two kinds of label (the text is at most one byte shorter).
constexpr size_t kDirectoryLabelSize = 64;
constexpr size_t kDataEntryNameSize = 128;

// Bit 31 of a directory entry's fields: set in Name, the rest is the offset of a name string
// rather than an integer ID; set in OffsetToData, the offset of a subdirectory rather than of
// a data entry.
constexpr uint32_t kResourceHighBit = 0x80000000u;

// The integer type IDs of the resources whose contents the report decodes.
enum ResourceType : uint32_t {
    kMenuType = 4,
    kDialogType = 5,
    kStringType = 6,
    kAcceleratorType = 9,
    kMessageTableType = 11,
    kCursorGroupType = 12,
    kIconGroupType = 14,
    kVersionType = 16,
    kManifestType = 24,
};

// The name of an integer type ID at the type level, or null for an ID without a row.
const char* ResourceTypeName(uint32_t id);

// UTF-16 code units to UTF-8 in `out` (capacity bytes, always terminated). Surrogate pairs
// are joined; a surrogate without its partner becomes U+FFFD. The text stops before the
// first character that would not fit whole. Returns the number of bytes written.
size_t Utf16ToUtf8(std::span<const le16> units, char* out, size_t capacity);

// The same conversion, appended to `out` whole.
void AppendUtf8(std::string& out, std::span<const le16> units);

// One code point (below 0x110000) appended to `out` as UTF-8.
void AppendCodePoint(std::string& out, uint32_t cp);

// The text of a directory entry's Name value into `buffer` (always terminated): with bit 31
// set, the name string at that offset of the resource data, converted; otherwise the ID in
// hexadecimal. A name string whose length word lies outside the file gives "(null)"; one
// that runs past the end gives the code units that lie inside. Returns the length written.
size_t ResourceNameText(uint32_t name, ByteView resourceData, char* buffer, size_t size);

// The code units of the name string that a Name value with bit 31 set points at: at most
// `maxUnits` of them, clipped to the file, with the stored length in `length`. False when
// the length word lies outside the file.
bool ResourceNameUnits(uint32_t name, ByteView resourceData, uint64_t maxUnits,
                       std::span<const le16>& units, uint16_t& length);

// Reports a directory entry's Name value as data: an integer ID as `id` (at the type level
// `typeLevel`, with the type's name), a name string as `name_offset` and, where its length
// word lies in the file, `name_length` (the stored length in code units) and `name_utf16`
// (the code units as stored, at most kDataEntryNameSize of them: as many as a data entry's
// line can show).
void ReportResourceName(Report& out, uint32_t name, ByteView resourceData, bool typeLevel);

}  // namespace tarsel
