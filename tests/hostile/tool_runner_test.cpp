// The hostile-input runner reports each way a run can end badly, and nothing for a run
// that ends well. A shell script stands in for the tool.
#include <gtest/gtest.h>

#include "driver/file_report.h"
#include "hostile/tool_runner.h"

namespace tarsel::test {
namespace {

// A script that prints a proper "Dump of file" line for each file, then does `then`.
RunnerSettings Script(const std::string& then) {
    RunnerSettings s;
    s.command = {"/bin/sh", "-c",
                 "for f; do case $f in -*) continue;; esac; "
                 "printf 'Dump of file %s (1 bytes).\\n\\n' \"$f\"; done; " + then,
                 "sh"};
    s.switchSets = {""};
    s.timeoutSeconds = 1;
    s.batchSize = 2;
    return s;
}

TEST(HostileRunner, ReportsEachKindOfBadEnd) {
    std::vector<HostileCase> cases = {
        {"first", [] { return std::vector<uint8_t>{'x'}; }},
        {"second", [] { return std::vector<uint8_t>{'y'}; }},
        {"third", [] { return std::vector<uint8_t>{'z'}; }},
    };
    struct Case {
        std::string then;
        std::string problem;  // the start of the problem text; "" for a run that ends well
    };
    const Case table[] = {
        {"exit 0", ""},
        {"echo report >&2", "standard error:\nreport"},
        {"exit 3", "exit status 3"},
        {"kill -SEGV $$", "ended by signal"},
        {"sleep 5", "still running after 1 s"},
        {"exec yes", "report longer than the bound"},
        // Within the file size limit of the process, but past the bound of one file.
        {"head -c " + std::to_string(ReportBound(1) + 30000) + " /dev/zero | tr '\\000' a",
         "report of "},
        {"printf 'name \\033[2J\\n'", "control byte 0x1B"},
        {"printf '%s' '" + std::string(kMemoryFaultText) + "'", "memory fault recovered"},
    };
    for (const auto& c : table) {
        std::vector<Finding> findings = RunHostile(Script(c.then), cases);
        if (c.problem.empty()) {
            EXPECT_TRUE(findings.empty()) << c.then << ":\n" << Describe(findings);
            continue;
        }
        // A failing batch is taken apart: every input is reported on its own.
        ASSERT_EQ(findings.size(), cases.size()) << c.then << ":\n" << Describe(findings);
        for (const auto& f : findings) {
            EXPECT_EQ(f.problem.rfind(c.problem, 0), 0u) << c.then << ": " << f.problem;
        }
    }
}

// Under a --json switch set a script writes one document per file, then does `then`.
RunnerSettings JsonScript(const std::string& each, const std::string& then) {
    RunnerSettings s;
    s.command = {"/bin/sh", "-c",
                 "for f; do case $f in -*) continue;; esac; "
                 "printf '{\"schema\":\"tarsel-report/1\",\"file\":{\"path\":\"%s\"}" + each +
                     "}\\n' \"$f\"; done; " + then,
                 "sh"};
    s.switchSets = {"--json"};
    s.timeoutSeconds = 1;
    s.batchSize = 2;
    return s;
}

TEST(HostileRunner, ReportsEachKindOfBadJsonOutput) {
    std::vector<HostileCase> cases = {
        {"first", [] { return std::vector<uint8_t>{'x'}; }},
        {"second", [] { return std::vector<uint8_t>{'y'}; }},
    };
    struct Case {
        std::string each;  // the rest of each file's document
        std::string then;
        std::string problem;
    };
    const Case table[] = {
        {",\"complete\":true,\"notes\":[]", "", ""},
        {",\"a\":1,\"a\":2", "", "not JSON: line 1: offset "},
        {",\"a\":NaN", "", "not JSON: line 1"},
        {",\"notes\":[{\"code\":\"memory_fault\"}]", "", "memory fault recovered"},
        // The printf format is in single quotes: the long value comes from outside them.
        {",\"data\":\"'\"$(head -c " + std::to_string(ReportBound(1) + 100) +
             " /dev/zero | tr '\\000' a)\"'\"",
         "", "document of "},
        {"", "echo '{}'", "more documents than files"},
        {"", "echo x", "not JSON: line 2: offset 0: a value expected"},  // each input run alone
    };
    for (const auto& c : table) {
        std::vector<Finding> findings = RunHostile(JsonScript(c.each, c.then), cases);
        if (c.problem.empty()) {
            EXPECT_TRUE(findings.empty()) << c.each << ":\n" << Describe(findings);
            continue;
        }
        ASSERT_EQ(findings.size(), cases.size()) << c.each << ":\n" << Describe(findings);
        for (const auto& f : findings) {
            EXPECT_EQ(f.problem.rfind(c.problem, 0), 0u) << c.each << ": " << f.problem;
        }
    }
}

}  // namespace
}  // namespace tarsel::test
