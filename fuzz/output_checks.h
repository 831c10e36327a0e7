// The checks the fuzz target makes of every report, as the sink that takes the report's
// bytes: no control byte other than tab and newline reaches it, C1 controls included
// (tests/support/terminal_check.h); its length stays within the linear bound of
// tests/support/report_bound.h; under --json the document is one line of strict JSON
// (tests/support/json_syntax.h). Each failure aborts, which the fuzzer reports as a finding.
//
// Built without coverage instrumentation: the checks are the harness, not the code under
// test. Instrumented, checking a long JSON document cost more than making it, and a slow
// check would be reported as a hang of the tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "report/output_buffer.h"

namespace tarsel::fuzz {

class ReportChecks : public tarsel::OutputSink {
public:
    ReportChecks();
    ~ReportChecks() override;
    // Before each report: the size of the file it is of, and whether it is a JSON document.
    void Start(uint64_t fileSize, bool json);
    // After each report: the checks that need the whole of it.
    void Finish();
    void Write(const char* data, size_t size) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tarsel::fuzz
