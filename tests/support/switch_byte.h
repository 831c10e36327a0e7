// The switch byte of a fuzzing input: the first byte of an input chooses the command-line
// switches, the bytes after it are the file. Shared by the fuzz target (which sets Options
// from it) and the tests that replay saved inputs through the tool (which pass the same
// switches on its command line).
//
//   bit 0      -A (all seven listings)
//   bit 1      -D (no demangling)
//   bit 2      -d (a debug level above 0; further -d change nothing)
//   bit 3      --json (the JSON renderer instead of the text)
//   bits 4-6   one single listing switch: none, -B, -H, -S, -L, -I, -P, -R
//   bit 7      --modern
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/command_line.h"

namespace tarsel::test {

inline constexpr char kSingleSwitches[] = {0, 'B', 'H', 'S', 'L', 'I', 'P', 'R'};

inline OptionsRecord SwitchesFromByte(uint8_t b) {
    OptionsRecord o;
    if (b & 0x01) ApplySwitch(o, 'A');
    if (b & 0x02) ApplySwitch(o, 'D');
    if (b & 0x04) ApplySwitch(o, 'd');
    if (char single = kSingleSwitches[(b >> 4) & 0x07]) ApplySwitch(o, single);
    if (b & 0x08) o.json = 1;
    if (b & 0x80) o.modern = 1;
    return o;
}

// The same switches as command-line arguments: the letters as one argument ("-ADd",
// "-H"), then "--json" and "--modern"; none for the byte 0.
inline std::vector<std::string> SwitchArgumentsFromByte(uint8_t b) {
    std::vector<std::string> args;
    std::string letters;
    if (b & 0x01) letters += 'A';
    if (b & 0x02) letters += 'D';
    if (b & 0x04) letters += 'd';
    if (char single = kSingleSwitches[(b >> 4) & 0x07]) letters += single;
    if (!letters.empty()) args.push_back("-" + letters);
    if (b & 0x08) args.push_back("--json");
    if (b & 0x80) args.push_back("--modern");
    return args;
}

}  // namespace tarsel::test
