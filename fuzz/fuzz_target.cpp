// libFuzzer entry: the first byte of an input chooses the switches, the rest is the file
// (see tests/support/switch_byte.h).
//
// The bytes go through DumpFileContents, the same dispatch that a mapped file goes through.
// No fault handler is installed: a memory fault, a sanitizer report, a leak or a hang must
// surface as a finding, not be recovered from. The report itself is discarded, but the sink
// that discards it checks every report on the way (fuzz/output_checks.h): terminal safety,
// the linear bound, and under --json (bit 3 of the switch byte) strict JSON Lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "common/input_view.h"
#include "common/output.h"
#include "driver/file_report.h"
#include "driver/optional_services.h"
#include "output_checks.h"
#include "report/json_report.h"
#include "report/output_buffer.h"
#include "report/text_report.h"
#include "support/switch_byte.h"

namespace {

tarsel::fuzz::ReportChecks g_sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);
    tzset();
    tarsel::LookUpOptionalServices();
    tarsel::SetOutputSink(&g_sink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    tarsel::Options = tarsel::test::SwitchesFromByte(data[0]);
    g_sink.Start(size - 1, tarsel::Options.json != 0);
    if (tarsel::Options.json) {
        tarsel::JsonReport report;
        report.BeginFile();
        tarsel::DumpFileContents(report, tarsel::ByteView(data + 1, size - 1));
        report.EndFile();
        tarsel::FlushOutput();
    } else {
        tarsel::TextReport report;
        report.BeginFile();
        tarsel::DumpFileContents(report, tarsel::ByteView(data + 1, size - 1));
        report.EndFile();
        report.Flush();
    }
    g_sink.Finish();
    return 0;
}
