// The checks the fuzz target makes of every report (fuzz/output_checks.h).
#include "output_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/json_syntax.h"
#include "support/report_bound.h"
#include "support/terminal_check.h"

namespace tarsel::fuzz {

// What one report leaves behind between calls. A single ReportChecks serves every input of the
// process, so Start must reset each field here, or one input's report would count against the
// next.
struct ReportChecks::State {
    tarsel::test::TerminalSafetyCheck check;
    bool json = false;
    std::string document;  // the whole document, under --json
    uint64_t written = 0;
    uint64_t limit = 0;
};

namespace {

void Fail(std::optional<uint64_t> unsafeAt) {
    if (!unsafeAt) return;
    std::fprintf(stderr, "control byte in the report at offset %llu\n",
                 static_cast<unsigned long long>(*unsafeAt));
    std::abort();
}

}  // namespace

ReportChecks::ReportChecks() : state_(new State) {}
ReportChecks::~ReportChecks() = default;

void ReportChecks::Start(uint64_t fileSize, bool json) {
    State& s = *state_;
    s.written = 0;
    s.limit = tarsel::test::ReportBound(fileSize);
    s.check = tarsel::test::TerminalSafetyCheck();
    s.json = json;
    s.document.clear();
}

// The newline count runs only when the syntax check found no fault: two valid lines count 2 and
// fail, and an empty document counts 0 and fails.
void ReportChecks::Finish() {
    State& s = *state_;
    Fail(s.check.Finish());
    if (!s.json) return;
    std::string fault = tarsel::test::JsonLinesError(s.document);
    if (fault.empty() && std::count(s.document.begin(), s.document.end(), '\n') != 1) {
        fault = "not one line";
    }
    if (!fault.empty()) {
        std::fprintf(stderr, "the JSON document is not strict JSON: %s\n", fault.c_str());
        std::abort();
    }
}

void ReportChecks::Write(const char* data, size_t size) {
    State& s = *state_;
    // Checked before the bytes are stored or counted, so a control byte is named first even in a
    // write that also breaks the limit.
    Fail(s.check.Feed(std::string_view(data, size)));
    if (s.json) s.document.append(data, size);
    s.written += size;
    // Tested on each write, so a runaway report stops early; exactly `limit` bytes still pass.
    if (s.written > s.limit) {
        std::fprintf(stderr, "report longer than %llu bytes\n",
                     static_cast<unsigned long long>(s.limit));
        std::abort();
    }
}

}  // namespace tarsel::fuzz
