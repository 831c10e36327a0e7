// With -R: the strings of every string-table block of an image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/byte_view.h"
#include "common/image_view.h"
#include "common/le_types.h"
#include "common/pe_format.h"
#include "report/report.h"

namespace tarsel {

// A block holds the strings of 16 consecutive IDs, from 16 times one less than its ID on.
constexpr uint32_t kStringsPerBlock = 16;

// How much of a string the listings show: the classic listing its first 80 code units,
// followed by "..." when there are more; the listing of every language all of them.
constexpr uint32_t kClassicShownUnits = 80;
constexpr uint32_t kWholeString = UINT32_MAX;

// Reports the non-empty strings of the block at `offset` of `data`, the first with the ID
// `firstId`, as items of the list the caller opened: `language` (the block's), `id`, and
// `text_utf16` (the string's code units as stored, as far as `data` holds them). Each
// shows as at most `shownUnits` of its code units, made text by `append`, with "..." after
// a longer one. A length or string that runs past the end of `data` ends the block after the note.
// Returns how many bytes of `data` the block covered (up to the start of a string that
// runs past the end).
uint64_t PrintStringBlock(Report& out, ByteView data, uint64_t offset, uint32_t firstId,
                          uint32_t language, uint32_t shownUnits,
                          void (*append)(std::string&, std::span<const le16>));

// Reports every non-empty string of the `count` string blocks from `first`, an entry of
// the STRING type directory inside `resourceData` (null when it lies past the end of the
// file), as items of the list the caller opened.
void PrintStringTables(Report& out, const ImageView& image, ByteView resourceData,
                       const IMAGE_RESOURCE_DIRECTORY_ENTRY* first, uint32_t count);

}  // namespace tarsel
