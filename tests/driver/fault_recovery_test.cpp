// The last line of defence: a memory fault during a dump ends that file's report only.
#include <gtest/gtest.h>
#include <signal.h>

#include "report/output_buffer.h"
#include "common/output.h"
#include "driver/file_report.h"
#include "report/text_report.h"

namespace tarsel {
namespace {

void FaultingDump(Report& out, ByteView) {
    out.Raw("partial report\n");
    raise(SIGSEGV);
    out.Raw("never printed\n");
}

void BusErrorDump(Report&, ByteView) { raise(SIGBUS); }

void CleanDump(Report& out, ByteView) { out.Raw("whole report\n"); }

TEST(FaultRecovery, FaultEndsOnlyTheCurrentDump) {
    InstallFaultHandler();
    StringSink sink;
    SetOutputSink(&sink);
    TextReport report;
    EXPECT_TRUE(DumpWithFaultRecovery(report, ByteView(), FaultingDump));
    EXPECT_TRUE(DumpWithFaultRecovery(report, ByteView(), BusErrorDump));
    EXPECT_FALSE(DumpWithFaultRecovery(report, ByteView(), CleanDump));
    report.Flush();
    SetOutputSink(nullptr);
    EXPECT_EQ(sink.text, std::string("partial report\n") + kMemoryFaultText + kMemoryFaultText +
                             "whole report\n");
}

}  // namespace
}  // namespace tarsel
