// Reads of the mapped file on threads other than the report's (the digests that --modern
// computes while the report goes on). A memory fault on such a thread (a file that shrinks
// while it is read) must end that thread's work, not jump into the report's.
#pragma once

#include <setjmp.h>

namespace tarsel {

// The recovery point of the calling thread while it reads the file outside the report, or
// null. The fault handler jumps there when it is set.
sigjmp_buf*& BackgroundRecoveryPoint();

// Counts the threads that may read a mapped file outside the report. The report waits for
// its own work before it ends; after a memory fault cut the report short, the driver waits
// for them all before it unmaps the file.
void BackgroundReaderStarted();
void BackgroundReaderFinished();
void WaitForBackgroundReaders();

}  // namespace tarsel
