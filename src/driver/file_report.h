// One file's report: open and map it, print the "Dump of file" line, dispatch by kind.
#pragma once

#include "common/byte_view.h"
#include "report/report.h"

namespace tarsel {

// Dumps the file at `path` into `out`, failures included, as one file's report (between
// BeginFile and EndFile): the block "file" (path, size), then "kind" and what the file's
// dumper reports.
void PrintFileReport(Report& out, const char* path);

// Recognises the kind of file from its first bytes, reports it as "kind" (image, object,
// archive, debug_file, rom_image, import_member, anonymous_object or unrecognized) and runs
// its dumper over the view. This is the routine that PrintFileReport runs on a mapped file,
// and that the tests and the fuzzer run on bytes in memory. Sets InputView and resets the
// per-file state around the dump.
void DumpFileContents(Report& out, ByteView file);

// Runs dump(out, file) so that a memory fault inside it ends only this dump: the rest of its
// report is skipped, kMemoryFaultText is reported as the memory-fault note, and true is
// returned. Needs InstallFaultHandler.
bool DumpWithFaultRecovery(Report& out, ByteView file, void (*dump)(Report&, ByteView));

// Installs the last-resort handler for memory faults (SIGSEGV, SIGBUS, SIGFPE): the file
// being dumped is reported as damaged and the run goes on with the next one.
void InstallFaultHandler();

// The line printed when a dump ends in a memory fault.
extern const char* const kMemoryFaultText;

}  // namespace tarsel
