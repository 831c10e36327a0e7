// Time stamps as text: the classic 24-character ctime form, in local time.
#pragma once

#include <cstdint>

namespace tarsel {

// The ctime text of a 32-bit time stamp (seconds since 1970-01-01 00:00:00 UTC, widened
// without sign extension), followed by a newline: "Thu Jan 01 00:00:00 1970\n". The text
// stays valid until the next call. A time that cannot be converted gives "<?>\n".
const char* TimeText(uint32_t stamp);

// The same for a signed 64-bit time (archive member dates). Times before 1970 or after the
// year 9999 cannot be converted and give "<?>\n".
const char* TimeText64(int64_t seconds);

// "<?>" for the stamps 0 and 0xFFFFFFFF, the ctime text (with its newline) otherwise.
const char* StampText(uint32_t stamp);

}  // namespace tarsel
