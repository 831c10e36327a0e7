// The switches of the command line: their letters, the long options, the usage and help
// texts and the parser.
#pragma once

#include <span>
#include <string>

#include "common/options.h"

namespace tarsel {

// The option letters, as given to getopt. A leading "+" keeps glibc from reordering the
// arguments: scanning stops at the first file name.
constexpr const char* kOptionLetters = "+?hABDHILPRSd";

extern const char* const UsageText;

// One long option ("--name"). None takes an argument.
struct LongOption {
    enum Kind { kHelp, kVersion, kFlag };
    const char* name;
    Kind kind;
    int OptionsRecord::*flag;  // kFlag: the field of Options that the option sets to 1
    // Its entry in the --help text; a "\n" continues it on a further line.
    const char* help;
};

// Every long option, in the order --help lists them.
extern const std::span<const LongOption> LongOptions;

// What --help prints: the usage text, then one entry per long option.
std::string HelpText();

// What --version prints: "tarsel VERSION" and a newline.
extern const char* const VersionText;

// Outcome of parsing the command line.
struct CommandLine {
    bool printUsage = false;
    int exitStatus = 0;  // meaningful when printUsage is set
    bool printHelp = false;     // --help: the help text, exit status 0
    bool printVersion = false;  // --version: the version line, exit status 0
    int firstFile = 0;          // index of the first file name in argv
};

// Applies one switch letter (A, B, D, H, I, L, P, R, S or d) to `options`; false for any
// other letter, which asks for the usage text.
bool ApplySwitch(OptionsRecord& options, char letter);

// Parses the switches into Options (getopt writes its own diagnostics to stderr).
CommandLine ParseCommandLine(int argc, char** argv);

}  // namespace tarsel
