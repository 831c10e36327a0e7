// libFuzzer entry: the first byte of an input chooses the switches, the rest is the file
// (see tests/support/switch_byte.h).
//
// The bytes go through DumpFileContents, the same dispatch that a mapped file goes through.
// No fault handler is installed: a memory fault, a sanitizer report, a leak or a hang must
// surface as a finding, not be recovered from. The report itself is discarded, but the sink
// that discards it checks two properties of every report on the way and aborts when one
// fails: no control byte other than tab and newline reaches it, C1 controls included (text
// from the file is shown with escapes; tests/support/terminal_check.h), and its length stays within the linear bound of
// tests/support/report_bound.h. When the switch byte asks for --json (bit 3), the report goes
// through the JSON renderer, and the document must also be one line of strict JSON
// (tests/support/json_syntax.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "report/output_buffer.h"
#include "common/input_view.h"
#include "common/output.h"
#include "driver/file_report.h"
#include "driver/optional_services.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "support/json_syntax.h"
#include "support/report_bound.h"
#include "support/switch_byte.h"
#include "support/terminal_check.h"

namespace {

class CheckingSink : public tarsel::OutputSink {
public:
    void Start(uint64_t fileSize, bool json) {
        written_ = 0;
        limit_ = tarsel::test::ReportBound(fileSize);
        check_ = tarsel::test::TerminalSafetyCheck();
        json_ = json;
        document_.clear();
    }
    void Finish() {
        Fail(check_.Finish());
        if (!json_) return;
        std::string fault = tarsel::test::JsonLinesError(document_);
        if (fault.empty() && std::count(document_.begin(), document_.end(), '\n') != 1) {
            fault = "not one line";
        }
        if (!fault.empty()) {
            std::fprintf(stderr, "the JSON document is not strict JSON: %s\n", fault.c_str());
            std::abort();
        }
    }
    void Write(const char* data, size_t size) override {
        Fail(check_.Feed(std::string_view(data, size)));
        if (json_) document_.append(data, size);
        written_ += size;
        if (written_ > limit_) {
            std::fprintf(stderr, "report longer than %llu bytes\n",
                         static_cast<unsigned long long>(limit_));
            std::abort();
        }
    }

private:
    static void Fail(std::optional<uint64_t> unsafeAt) {
        if (!unsafeAt) return;
        std::fprintf(stderr, "control byte in the report at offset %llu\n",
                     static_cast<unsigned long long>(*unsafeAt));
        std::abort();
    }

    tarsel::test::TerminalSafetyCheck check_;
    bool json_ = false;
    std::string document_;  // the whole document, under --json
    uint64_t written_ = 0;
    uint64_t limit_ = 0;
};

CheckingSink g_sink;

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
