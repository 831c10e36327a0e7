// Switch parsing with POSIX getopt, and the usage text.
#include "driver/command_line.h"

#include <getopt.h>
#include <unistd.h>

namespace tarsel {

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

bool ApplySwitch(OptionsRecord& options, char letter) {
    switch (letter) {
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
        case 'd': options.debugLevel++; return true;
        default: return false;
    }
}

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine result;
    if (argc <= 1) {
        result.printUsage = true;
        result.exitStatus = 1;
        return result;
    }
    optind = 0;  // glibc: 0 starts a fresh scan (the tests parse more than once)
    static const option kLongOptions[] = {
        {"modern", no_argument, nullptr, 'M'},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    while ((c = getopt_long(argc, argv, kOptionLetters, kLongOptions, nullptr)) != -1) {
        if (c == 'M') {
            Options.modern = 1;
            continue;
        }
        // '?', 'h', and any unlisted letter after getopt's diagnostic
        if (!ApplySwitch(Options, static_cast<char>(c))) {
            result.printUsage = true;
            result.exitStatus = 0;
            return result;
        }
    }
    result.firstFile = optind;
    return result;
}

}  // namespace tarsel
