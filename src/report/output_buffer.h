// The report's output buffer: everything a renderer writes to standard output (or to the
// sink in force) passes through one large buffer.
#pragma once

#include <cstddef>
#include <string>

#include "report/output_buffer.h"
#include "report/format.h"

namespace tarsel {

// Appends bytes to the output, exactly as given.
void WriteOutput(const char* data, size_t size);

// Writes what is buffered, then `data` with one write call where the system takes it whole:
// several processes writing to one file (xargs -P > file) then never split each other's
// text.
void WriteWhole(const char* data, size_t size);

// Writes everything buffered so far.
void FlushOutput();

// The error number of the first write to standard output that failed (a full disk, an I/O
// error, a closed pipe when SIGPIPE is ignored), or 0. After a failure the rest of the
// report is dropped.
int OutputError();

// A diagnostic on standard error, unbuffered (never part of the report).
void PrintDiagnostic(const char* format, ...) TARSEL_PRINTF(1, 2);

// Where the buffered text goes. The default writes to standard output.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void Write(const char* data, size_t size) = 0;
};

// Installs a sink (null restores standard output); flushes first.
void SetOutputSink(OutputSink* sink);

// A sink that collects everything into a string (tests).
class StringSink : public OutputSink {
public:
    void Write(const char* data, size_t size) override { text.append(data, size); }
    std::string text;
};

// A sink that discards everything (fuzzing).
class NullSink : public OutputSink {
public:
    void Write(const char*, size_t) override {}
};

}  // namespace tarsel
