// Switch parsing with POSIX getopt_long, the usage and help texts.
#include "driver/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#ifndef TARSEL_VERSION
#error "the build defines TARSEL_VERSION as the project version"
#endif

namespace tarsel {

// Turns the argument vector into settings in the global Options and a CommandLine that tells main
// what to do next. ParseCommandLine feeds getopt_long from the same table that HelpText prints, so
// a row added there is both accepted and documented. Letters go through ApplySwitch, while long
// flags are set through a member pointer. The usage, help and version texts are only defined or
// built here; main writes them.
const char* const UsageText =
    "TARSEL - Win32/COFF EXE/OBJ/LIB file dumper\n"
    "\n"
    "Syntax: TARSEL [switches] filename(s)\n"
    "\n"
    "  -A    include everything in dump.\n"
    "  -B    show base relocations.\n"
    "  -D    do not demangle C++ names.\n"
    "  -H    include hex dump of sections.\n"
    "  -I    include Import Address Table thunk addresses.\n"
    "  -L    include line number information.\n"
    "  -P    include PDATA (runtime functions).\n"
    "  -R    include detailed resources (stringtables and dialogs).\n"
    "  -S    show symbol table.\n"
    "  -d    increase debug-level.\n";

namespace {

// A kFlag row needs a non-null member pointer, because the parser writes through it unchecked; the
// other kinds leave it null. A row's position decides its getopt code: "help" is 0x100, "json"
// 0x104. Help texts carry no indentation after a line break, since HelpText adds it.
constexpr LongOption kLongOptionTable[] = {
    {"help", LongOption::kHelp, nullptr, "print the usage text and the long options, and exit."},
    {"version", LongOption::kVersion, nullptr, "print the version and exit."},
    {"strict", LongOption::kFlag, &OptionsRecord::strict,
     "exit status 2 when a file cannot be opened or mapped, is not\n"
     "recognised, or its report is incomplete (a truncation, stop or\n"
     "memory-fault note)."},
    {"modern", LongOption::kFlag, &OptionsRecord::modern,
     "also show what today's files hold: today's names, the DLL flags,\n"
     "PDB identity, the whole load configuration, a security summary,\n"
     "every object kind, signatures, resources in full."},
    {"json", LongOption::kFlag, &OptionsRecord::json,
     "write each file's report as one JSON object on one line (JSON\n"
     "Lines) instead of text; combines with every switch."},
};

// getopt_long returns kLongOptionBase + i for entry i of the table: no switch letter
// comes near it.
constexpr int kLongOptionBase = 0x100;

}  // namespace

// Borrows the table, which has static storage, so the view stays valid for the whole run.
const std::span<const LongOption> LongOptions(kLongOptionTable);

// The macro must expand to a string literal, because the three pieces are joined at compile time.
const char* const VersionText = "tarsel " TARSEL_VERSION "\n";

// The help column starts at the longest name plus 6: two blanks, two dashes, and at least two
// blanks after the name. With "version" (7) that is column 13, so "  --json" gets five blanks of
// padding.
std::string HelpText() {
    size_t width = 0;
    for (const auto& o : LongOptions) width = std::max(width, std::strlen(o.name));
    std::string text = UsageText;
    text += "\n";
    for (const auto& o : LongOptions) {
        std::string tag = std::string("  --") + o.name;
        tag.resize(width + 6, ' ');
        text += tag;
        for (const char* c = o.help; *c; ++c) {
            text += *c;
            // Continuation lines get the same 13 blanks, which keeps them under the first line of
            // their help text.
            if (*c == '\n') text.append(width + 6, ' ');
        }
        text += "\n";
    }
    return text;
}

bool ApplySwitch(OptionsRecord& options, char letter) {
    switch (letter) {
        // Turns on the listings only: demangling and the debug level keep their values.
        case 'A':
            options.listBaseRelocations = 1;
            options.listHexDumps = 1;
            options.listSymbolTable = 1;
            options.listLineNumbers = 1;
            options.listIatAddresses = 1;
            options.listPdata = 1;
            options.listResourceDetails = 1;
            return true;
        case 'B': options.listBaseRelocations = 1; return true;
        case 'H': options.listHexDumps = 1; return true;
        case 'I': options.listIatAddresses = 1; return true;
        case 'L': options.listLineNumbers = 1; return true;
        case 'P': options.listPdata = 1; return true;
        case 'R': options.listResourceDetails = 1; return true;
        case 'S': options.listSymbolTable = 1; return true;
        case 'D': options.demangleNames = 0; return true;
        // The one switch that accumulates: -ddd raises the level by three, while repeating another
        // letter changes nothing.
        case 'd': options.debugLevel++; return true;
        default: return false;
    }
}

// Options is changed as the scan proceeds and is not reset first, so a caller that parses twice
// starts from the earlier settings.
CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine result;
    if (argc <= 1) {
        result.printUsage = true;
        // No arguments at all is status 1; usage reached through a switch gives 0.
        result.exitStatus = 1;
        return result;
    }
    optind = 0;  // glibc: 0 starts a fresh scan (the tests parse more than once)
    std::vector<option> longOptions;
    for (size_t i = 0; i < LongOptions.size(); ++i) {
        // With a null flag pointer, getopt_long returns the last member as its result, which leads
        // back to the row.
        longOptions.push_back(
            {LongOptions[i].name, no_argument, nullptr, kLongOptionBase + static_cast<int>(i)});
    }
    // getopt_long finds the end of the array by this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    int c;
    while ((c = getopt_long(argc, argv, kOptionLetters, longOptions.data(), nullptr)) != -1) {
        if (c >= kLongOptionBase && static_cast<size_t>(c - kLongOptionBase) < LongOptions.size()) {
            // For --strict, 0x102 minus 0x100 gives row 2. Letters and '?' lie below the base and
            // never get here.
            const LongOption& o = LongOptions[static_cast<size_t>(c - kLongOptionBase)];
            if (o.kind == LongOption::kFlag) {
                Options.*o.flag = 1;
                continue;
            }
            // --help and --version print their text and dump nothing, as -h does.
            result.printHelp = o.kind == LongOption::kHelp;
            // The scan ends at once, so of --help and --version the first one given wins.
            result.printVersion = o.kind == LongOption::kVersion;
            return result;
        }
        // '?', 'h', and any unlisted letter or long option after getopt's diagnostic
        if (!ApplySwitch(Options, static_cast<char>(c))) {
            result.printUsage = true;
            result.exitStatus = 0;
            return result;
        }
    }
    // Equals argc when no file is named, and main's loop then runs zero times. For "tarsel -S
    // a.obj" it is 2.
    result.firstFile = optind;
    return result;
}

}  // namespace tarsel
