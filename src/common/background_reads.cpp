// The recovery point and the count of background readers.
#include "common/background_reads.h"

#include <atomic>

namespace tarsel {
namespace {

// Trivially destructible, so that a reader that finishes while the process exits never
// meets a destroyed object.
std::atomic<int> g_readers{0};

}  // namespace

sigjmp_buf*& BackgroundRecoveryPoint() {
    // Constant-initialised thread-local storage of the executable: safe to read in a
    // signal handler.
    static thread_local sigjmp_buf* point = nullptr;
    return point;
}

void BackgroundReaderStarted() { g_readers.fetch_add(1); }

void BackgroundReaderFinished() {
    g_readers.fetch_sub(1);
    g_readers.notify_all();
}

void WaitForBackgroundReaders() {
    for (int n = g_readers.load(); n != 0; n = g_readers.load()) g_readers.wait(n);
}

}  // namespace tarsel
