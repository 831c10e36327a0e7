// ctime-style time texts from localtime_r.
#include "common/time_text.h"

#include <ctime>

#include "common/output.h"

namespace tarsel {

namespace {
// Turns second counts into local time text held in one static buffer. TimeText and StampText both
// end in TimeText64, so each successful conversion overwrites the text an earlier call returned.
char g_text[64];
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

const char* TimeText64(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    // The tests run in order: a negative time never reaches localtime_r, tm is read only once it
    // is filled, and the bounds keep both name lookups inside their tables.
    if (seconds < 0 || localtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 > 9999 ||
        tm.tm_year + 1900 < 0 || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 ||
        tm.tm_mon > 11) {
        return "<?>\n";
    }
    // Weekday, month, two-digit day, hh:mm:ss and the four-digit year: 24 characters.
    FormatTo(g_text, sizeof g_text, "%s %s %02d %02d:%02d:%02d %04d\n", kWeekdays[tm.tm_wday],
             kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
             tm.tm_year + 1900);
    return g_text;
}

const char* TimeText(uint32_t stamp) { return TimeText64(static_cast<int64_t>(stamp)); }

const char* StampText(uint32_t stamp) {
    return (stamp == 0 || stamp == 0xFFFFFFFFu) ? "<?>" : TimeText(stamp);
}

}  // namespace tarsel
