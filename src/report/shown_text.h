// The text renderer's escaping rule for text taken from the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarsel {

// Text taken from the file made safe for a terminal: control characters (0x00-0x1F and
// 0x7F, and the C1 controls 0x80-0x9F where they are not part of a UTF-8 sequence) become
// "\xHH" escapes, and UTF-8 encodings of U+0080 to U+009F become "\u0080" to "\u009F".
// Other UTF-8 and bytes 0xA0-0xFF outside UTF-8 (Latin-1 text) are kept. Returns a
// NUL-terminated text that stays valid for the next few calls (a small ring of buffers), or
// the file's own bytes when they need no change.
const char* Shown(std::string_view s);
// A NUL-terminated text (for example a demangler's result).
const char* ShownCString(const char* s);
// Text read from the file at `data`: kNullText when it was not found; the file's own bytes
// when they end in a NUL and need no change.
const char* ShownFileText(const char* data, size_t length, bool found, bool terminated);

// The shown form of the longest start of `s` whose shown form has at most `limit` bytes, for
// a column of fixed width: the cut falls between characters, so a character or escape that
// would not fit whole is left out, never printed in part.
const char* ShownPrefix(std::string_view s, size_t limit);

// Appends the shown form of s to out.
void AppendShown(std::string& out, std::string_view s);

}  // namespace tarsel
