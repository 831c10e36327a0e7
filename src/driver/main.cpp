// Entry point: switches, optional services, then one report per file named.
#include <cerrno>
#include <cstring>

#include "common/options.h"
#include "report/output_buffer.h"  // PrintDiagnostic (standard error, not the report)
#include "driver/command_line.h"
#include "driver/file_report.h"
#include "driver/optional_services.h"
#include "report/json_report.h"
#include "report/text_report.h"

namespace {

// Writes what is left of the report and gives the exit status: `status`, or 2 after the
// one-line diagnostic when the report could not be written. A reader that closed the pipe
// is no error of the report: the run ends quietly.
int FinishRun(tarsel::TextReport& report, int status) {
    using namespace tarsel;
    report.Flush();
    int error = report.WriteError();
    if (error == 0 || error == EPIPE) return status;
    PrintDiagnostic("tarsel: write error: %s\n", std::strerror(error));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarsel;
    TextReport report;
    CommandLine cl = ParseCommandLine(argc, argv);
    if (cl.printUsage) {
        report.Raw(UsageText);
        return FinishRun(report, cl.exitStatus);
    }
    if (cl.printHelp) {
        report.Raw(HelpText());
        return FinishRun(report, 0);
    }
    if (cl.printVersion) {
        report.Raw(VersionText);
        return FinishRun(report, 0);
    }
    LookUpOptionalServices();
    InstallFaultHandler();
    // One renderer for the run: today's text, or one JSON object per file.
    JsonReport json;
    Report& out = Options.json ? static_cast<Report&>(json) : report;
    for (int i = cl.firstFile; i < argc && report.WriteError() == 0; ++i) {
        PrintFileReport(out, argv[i]);
        if (i + 1 < argc) {
            out.Raw("======================================================================================\n");
        }
    }
    return FinishRun(report, Options.strict && out.IncompleteNotes() != 0 ? 2 : 0);
}
