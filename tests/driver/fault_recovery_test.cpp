// The last line of defence: a memory fault during a dump ends that file's report only.
#include <gtest/gtest.h>
#include <signal.h>

#include "report/output_buffer.h"
#include "common/output.h"
#include "driver/file_report.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "support/json_check.h"

namespace tarsel {
namespace {

void FaultingDump(Report& out, ByteView) {
    out.Raw("partial report\n");
    raise(SIGSEGV);
    out.Raw("never printed\n");
}

void BusErrorDump(Report&, ByteView) { raise(SIGBUS); }

// A fault deep inside open scopes: a block, a list and an item.
void FaultInsideScopes(Report& out, ByteView) {
    auto block = out.Block("file_header");
    out.Datum("machine", Value::Enum(0x8664, "x64"));
    auto list = out.List("sections");
    auto item = out.Item();
    out.Datum("name", Value::FileText(".text"));
    raise(SIGSEGV);
}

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

// The JSON renderer closes what the walk had opened when the fault cut it short: the file's
// document stays whole, says it is incomplete and names the fault.
TEST(FaultRecovery, JsonDocumentStaysWholeAfterAFault) {
    InstallFaultHandler();
    StringSink sink;
    SetOutputSink(&sink);
    JsonReport report;
    for (int i = 0; i < 2; ++i) {
        report.BeginFile();
        EXPECT_TRUE(DumpWithFaultRecovery(report, ByteView(), FaultInsideScopes));
        report.EndFile();
    }
    SetOutputSink(nullptr);
    EXPECT_EQ(test::JsonProblems(sink.text), "");
    const std::string line =
        "{\"schema\":\"tarsel-report/1\",\"file_header\":{\"machine\":{\"value\":34404,"
        "\"name\":\"x64\"},\"sections\":[{\"name\":\".text\"}]},\"complete\":false,"
        "\"notes\":[{\"code\":\"memory_fault\",\"path\":\"file_header.sections[0]\","
        "\"text\":\"*** damaged file: memory fault while reading it; the rest of its report is "
        "skipped ***\"}]}\n";
    EXPECT_EQ(sink.text, line + line);
    EXPECT_EQ(report.IncompleteNotes(), 2u);
}

}  // namespace
}  // namespace tarsel
