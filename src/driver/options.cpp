// Switch parsing with POSIX getopt, and the usage text.
#include "driver/options.h"

#include <unistd.h>

namespace tarsel {

// Defines the two global records that the rest of the program reads, and fills the first from
// single-letter switches. ParseCommandLine writes each switch straight into Options and returns
// only what the caller must act on: a request for the usage text, or where the file names begin.
OptionsRecord Options;
// Filled by LookUpOptionalServices, which main calls after the switches are parsed and before the
// first file is dumped.
OptionalServicesRecord OptionalServices;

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

// Switches seen before a refused one stay applied in Options, even though the result then asks for
// the usage text.
CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine result;
    if (argc <= 1) {
        result.printUsage = true;
        result.exitStatus = 1;
        return result;
    }
    optind = 0;  // glibc: 0 starts a fresh scan (the tests parse more than once)
    int c;
    // The leading "+" in the letters ends the scan at the first file name, so a switch after it
    // counts as a file.
    while ((c = getopt(argc, argv, kOptionLetters)) != -1) {
        switch (c) {
            case 'A':
                Options.listBaseRelocations = 1;
                Options.listHexDumps = 1;
                Options.listSymbolTable = 1;
                Options.listLineNumbers = 1;
                Options.listIatAddresses = 1;
                Options.listPdata = 1;
                Options.listResourceDetails = 1;
                break;
            case 'B': Options.listBaseRelocations = 1; break;
            case 'H': Options.listHexDumps = 1; break;
            case 'I': Options.listIatAddresses = 1; break;
            case 'L': Options.listLineNumbers = 1; break;
            case 'P': Options.listPdata = 1; break;
            case 'R': Options.listResourceDetails = 1; break;
            case 'S': Options.listSymbolTable = 1; break;
            // The only switch that clears a setting; -A leaves it alone.
            case 'D': Options.demangleNames = 0; break;
            case 'd': Options.debugLevel++; break;
            default:  // '?', 'h', and any unlisted letter after getopt's diagnostic
                result.printUsage = true;
                result.exitStatus = 0;
                return result;
        }
    }
    // Equals argc when only switches were given.
    result.firstFile = optind;
    return result;
}

}  // namespace tarsel
