// The switch byte of a fuzzing input: the first byte of an input chooses the command-line
// switches, the bytes after it are the file. Shared by the fuzz target (which sets Options
// from it) and the tests that replay saved inputs through the tool (which pass the same
// switches on its command line).
//
//   bit 0      -A (all seven listings)
//   bit 1      -D (no demangling)
//   bits 2-3   the number of -d (0 to 3)
//   bits 4-6   one single listing switch: none, -B, -H, -S, -L, -I, -P, -R
//   bit 7      --modern
#pragma once

#include <cstdint>
#include <string>

#include "driver/command_line.h"

namespace tarsel::test {

inline constexpr char kSingleSwitches[] = {0, 'B', 'H', 'S', 'L', 'I', 'P', 'R'};

inline OptionsRecord SwitchesFromByte(uint8_t b) {
    OptionsRecord o;
    if (b & 0x01) ApplySwitch(o, 'A');
    if (b & 0x02) ApplySwitch(o, 'D');
    for (int i = 0; i < ((b >> 2) & 0x03); ++i) ApplySwitch(o, 'd');
    if (char single = kSingleSwitches[(b >> 4) & 0x07]) ApplySwitch(o, single);
    if (b & 0x80) o.modern = 1;
    return o;
}

// The same switches as one command-line argument ("-ADdd", "-H"), or "" for none; bit 7
// is the separate argument of ModernArgumentFromByte.
inline std::string SwitchArgumentFromByte(uint8_t b) {
    std::string letters;
    if (b & 0x01) letters += 'A';
    if (b & 0x02) letters += 'D';
    letters.append((b >> 2) & 0x03, 'd');
    if (char single = kSingleSwitches[(b >> 4) & 0x07]) letters += single;
    return letters.empty() ? std::string() : "-" + letters;
}

// "--modern" for a byte with bit 7 set, otherwise "".
inline std::string ModernArgumentFromByte(uint8_t b) { return b & 0x80 ? "--modern" : ""; }

}  // namespace tarsel::test
