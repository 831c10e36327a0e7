// One file's report: open and map it, print the "Dump of file" line, dispatch by kind.
#pragma once

#include "common/byte_view.h"

namespace tarsel {

// Dumps the file at `path`, printing everything itself (failures included).
void PrintFileReport(const char* path);

// Recognises the kind of file from its first bytes and runs its dumper over the view. This
// is the routine that PrintFileReport runs on a mapped file, and that the tests and the
// fuzzer run on bytes in memory. Sets InputView and resets the per-file state around the
// dump.
void DumpFileContents(ByteView file);

// Runs dump(file) so that a memory fault inside it ends only this dump: the rest of its
// report is skipped, kMemoryFaultText is printed, and true is returned. Needs
// InstallFaultHandler.
bool DumpWithFaultRecovery(ByteView file, void (*dump)(ByteView));

// Installs the last-resort handler for memory faults (SIGSEGV, SIGBUS, SIGFPE): the file
// being dumped is reported as damaged and the run goes on with the next one.
void InstallFaultHandler();

// The line printed when a dump ends in a memory fault.
extern const char* const kMemoryFaultText;

}  // namespace tarsel
