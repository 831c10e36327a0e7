// Entry point: switches, optional services, then one report per file named.
#include "common/output.h"
#include "driver/command_line.h"
#include "driver/file_report.h"
#include "driver/optional_services.h"

int main(int argc, char** argv) {
    using namespace tarsel;
    CommandLine cl = ParseCommandLine(argc, argv);
    if (cl.printUsage) {
        PrintText(UsageText);
        FlushOutput();
        return cl.exitStatus;
    }
    LookUpOptionalServices();
    InstallFaultHandler();
    for (int i = cl.firstFile; i < argc; ++i) {
        PrintFileReport(argv[i]);
        if (i + 1 < argc) {
            PrintLine("======================================================================================");
        }
    }
    FlushOutput();
    return 0;
}
