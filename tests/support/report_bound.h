// The report size that no input may exceed, shared by the damaged-file tests and the fuzz
// target.
//
// Every listing is linear in the file: a listing stops once it has read twice the file size
// plus 64 KiB, and a byte read can print as several (a 6-byte line-number entry prints a
// line of up to 80). Several listings of one report each have their 64 KiB margin, so a
// small damaged file can print a few megabytes. The bound is that much and 128 bytes per
// input byte; a listing whose output grew with the square of the file would pass it at once.
#pragma once

#include <cstdint>

namespace tarsel::test {

inline uint64_t ReportBound(uint64_t size) { return 128 * size + (uint64_t{4} << 20); }

}  // namespace tarsel::test
