// The switches of the command line: their letters, the usage text and the parser.
#pragma once

#include "common/options.h"

namespace tarsel {

// The option letters, as given to getopt. A leading "+" keeps glibc from reordering the
// arguments: scanning stops at the first file name.
constexpr const char* kOptionLetters = "+?hABDHILPRSd";

extern const char* const UsageText;

// Outcome of parsing the command line.
struct CommandLine {
    bool printUsage = false;
    int exitStatus = 0;  // meaningful when printUsage is set
    int firstFile = 0;   // index of the first file name in argv
};

// Applies one switch letter (A, B, D, H, I, L, P, R, S or d) to `options`; false for any
// other letter, which asks for the usage text.
bool ApplySwitch(OptionsRecord& options, char letter);

// Parses the switches into Options (getopt writes its own diagnostics to stderr).
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace tarsel
