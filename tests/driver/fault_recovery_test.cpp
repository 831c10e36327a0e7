// The last line of defence: a memory fault during a dump ends that file's report only.
#include <gtest/gtest.h>
#include <signal.h>

#include "common/output.h"
#include "driver/file_report.h"

namespace tarsel {
namespace {

void FaultingDump(ByteView) {
    PrintText("partial report\n");
    raise(SIGSEGV);
    PrintText("never printed\n");
}

void BusErrorDump(ByteView) { raise(SIGBUS); }

void CleanDump(ByteView) { PrintText("whole report\n"); }

TEST(FaultRecovery, FaultEndsOnlyTheCurrentDump) {
    InstallFaultHandler();
    StringSink sink;
    SetOutputSink(&sink);
    EXPECT_TRUE(DumpWithFaultRecovery(ByteView(), FaultingDump));
    EXPECT_TRUE(DumpWithFaultRecovery(ByteView(), BusErrorDump));
    EXPECT_FALSE(DumpWithFaultRecovery(ByteView(), CleanDump));
    FlushOutput();
    SetOutputSink(nullptr);
    EXPECT_EQ(sink.text, std::string("partial report\n") + kMemoryFaultText + kMemoryFaultText +
                             "whole report\n");
}

}  // namespace
}  // namespace tarsel
