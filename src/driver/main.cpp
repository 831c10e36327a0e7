// Entry point: switches, optional services, then one report per file named.
#include <cerrno>
#include <cstring>

#include "common/options.h"
#include "common/output.h"
#include "driver/command_line.h"
#include "driver/file_report.h"
#include "driver/optional_services.h"

namespace {

// Writes what is left of the output and gives the exit status: `status`, or 2 after the
// one-line diagnostic when the output could not be written. A reader that closed the pipe
// is no error of the report: the run ends quietly.
int FinishRun(int status) {
    using namespace tarsel;
    FlushOutput();
    int error = OutputError();
    if (error == 0 || error == EPIPE) return status;
    PrintDiagnostic("tarsel: write error: %s\n", std::strerror(error));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarsel;
    CommandLine cl = ParseCommandLine(argc, argv);
    if (cl.printUsage) {
        PrintText(UsageText);
        return FinishRun(cl.exitStatus);
    }
    if (cl.printHelp) {
        PrintText(HelpText());
        return FinishRun(0);
    }
    if (cl.printVersion) {
        PrintText(VersionText);
        return FinishRun(0);
    }
    LookUpOptionalServices();
    InstallFaultHandler();
    for (int i = cl.firstFile; i < argc && OutputError() == 0; ++i) {
        PrintFileReport(argv[i]);
        if (i + 1 < argc) {
            PrintLine("======================================================================================");
        }
    }
    return FinishRun(Options.strict && ReportIncompleteMarks() != 0 ? 2 : 0);
}
