// Runs a program (the tool, by default) over many inputs, several processes at a time, and
// reports every run that did not end well.
//
// Inputs are written to temporary files and given to the program in batches (one process
// dumps several files, which keeps the start-up cost of a sanitizer build low). A run ends
// well when the process exits with status 0 within its time limit, writes nothing to
// standard error, writes no control byte other than tab and newline, never prints the
// memory fault line, and each file's part of the report (from its "Dump of file" line on,
// or its JSON document under --json) stays within ReportBound (support/report_bound.h). The file size limit of the process is set
// to the sum of those bounds, so an unbounded report ends the run instead of filling the
// disk. When a batch fails, each of its files is run again alone to tell which one it was.
//
// The tool maps its input, and a sanitizer cannot see a read that runs past the end of a
// mapping into the rest of its page. So the runner can also dump in process: in a forked
// copy of the test binary, each file is read into a heap block of exactly its size and
// handed to DumpFileContents, where the first byte read past the end is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/report_bound.h"

namespace tarsel::test {

struct HostileCase {
    std::string label;
    std::function<std::vector<uint8_t>()> bytes;
};

struct Finding {
    std::string label;
    std::string run;  // "tool" or "in process", and the switches
    std::string problem;
    std::string savedAs;  // a copy of the input, for reproducing it
};

struct RunnerSettings {
    // The program and the arguments that come before the switches and file names.
    std::vector<std::string> command;
    // Each input is run once with each of these: the arguments separated by blanks ("" for
    // no switch).
    // A set with --json checks the JSON Lines instead: each line parses strictly, one
    // document per file, each within the bound of its file.
    std::vector<std::string> switchSets = {"-A", "", "-A --modern", "--json -A --modern"};
    // Dump in a forked copy of this process instead of running `command`.
    bool inProcess = false;
    int timeoutSeconds = 10;
    size_t batchSize = 16;
};

// The settings for the built tarsel binary, and for dumps in process.
RunnerSettings ToolSettings();
RunnerSettings InProcessSettings();

std::vector<Finding> RunHostile(const RunnerSettings& settings,
                                const std::vector<HostileCase>& cases);

// The cases run through the tool and dumped in process, each with every switch set: the
// findings of both.
std::vector<Finding> RunBothWays(const std::vector<HostileCase>& cases,
                                 const std::vector<std::string>& switchSets =
                                     RunnerSettings().switchSets);

// The findings as text for a failure message (the first `limit` of them).
std::string Describe(const std::vector<Finding>& findings, size_t limit = 20);

}  // namespace tarsel::test
