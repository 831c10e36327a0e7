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
#include <vector>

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

// The same switches as command-line text ("-ADdd", "--modern -H"), or "" for none: the
// letters in one argument, --modern in one of its own.
inline std::string SwitchArgumentFromByte(uint8_t b) {
    std::string letters;
    if (b & 0x01) letters += 'A';
    if (b & 0x02) letters += 'D';
    letters.append((b >> 2) & 0x03, 'd');
    if (char single = kSingleSwitches[(b >> 4) & 0x07]) letters += single;
    std::string text = letters.empty() ? std::string() : "-" + letters;
    if (b & 0x80) text = text.empty() ? "--modern" : "--modern " + text;
    return text;
}

// Switch text split into its command-line arguments (at blanks).
inline std::vector<std::string> SwitchArguments(const std::string& text) {
    std::vector<std::string> args;
    for (size_t at = 0; at < text.size();) {
        size_t blank = text.find(' ', at);
        if (blank == std::string::npos) blank = text.size();
        if (blank > at) args.push_back(text.substr(at, blank - at));
        at = blank + 1;
    }
    return args;
}

}  // namespace tarsel::test
