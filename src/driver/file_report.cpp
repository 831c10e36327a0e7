// Opens, maps and dispatches one file; recovers from a memory fault during its dump.
#include "driver/file_report.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "coff/archive.h"
#include "coff/object_file.h"
#include "coff/object_formats.h"
#include "common/background_reads.h"
#include "common/machine_types.h"
#include "common/input_view.h"
#include "common/output.h"
#include "common/pe_format.h"
#include "debuginfo/debug_file.h"
#include "common/options.h"
#include "driver/per_file_state.h"
#include "image/print_image.h"

namespace tarsel {

const char* const kMemoryFaultText =
    "*** damaged file: memory fault while reading it; the rest of its report is skipped ***\n";

namespace {

sigjmp_buf g_faultJump;
volatile sig_atomic_t g_dumpInProgress = 0;

void OnFault(int signal) {
    // A thread that reads the file beside the report ends its own work.
    if (sigjmp_buf* point = BackgroundRecoveryPoint()) siglongjmp(*point, 1);
    if (!g_dumpInProgress) {
        // Not inside a dump: this is not a damaged input, so end as the signal would.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_dumpInProgress = 0;
    siglongjmp(g_faultJump, 1);
}

// Unmaps and closes on every path out of PrintFileReport.
struct MappedFile {
    int fd = -1;
    void* address = MAP_FAILED;
    size_t length = 0;
    ~MappedFile() {
        if (address != MAP_FAILED) ::munmap(address, length);
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

void InstallFaultHandler() {
    // An alternate stack lets the handler run even when the fault is a stack overflow.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa{};
    sa.sa_handler = OnFault;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK | SA_NODEFER;
    ::sigaction(SIGSEGV, &sa, nullptr);
    ::sigaction(SIGBUS, &sa, nullptr);
    ::sigaction(SIGFPE, &sa, nullptr);
}

void DumpFileContents(Report& out, ByteView file) {
    InputView.Set(file);
    ResetPerFileState();

    uint16_t first = file.U16OrZero(0);
    if (first == IMAGE_DOS_SIGNATURE) {
        out.Datum("kind", Value::Text("image"));
        PrintImage(out, file);
    } else if (first == IMAGE_SEPARATE_DEBUG_SIGNATURE) {
        out.Datum("kind", Value::Text("debug_file"));
        PrintDebugFile(out, file);
    } else if (first == IMAGE_FILE_MACHINE_I386 || first == IMAGE_FILE_MACHINE_AMD64 ||
               first == IMAGE_FILE_MACHINE_ALPHA || first == IMAGE_FILE_MACHINE_IA64 ||
               (Options.modern && IsPublishedMachine(first))) {
        uint16_t optionalHeaderSize = file.U16OrZero(16);
        if (optionalHeaderSize == 0) {
            out.Datum("kind", Value::Text("object"));
            PrintObjectFile(out, file);
        } else if (optionalHeaderSize == sizeof(IMAGE_ROM_OPTIONAL_HEADER)) {
            out.Datum("kind", Value::Text("rom_image"));
            PrintRomImage(out, file);
        } else {
            // Any other size: nothing more is printed for this file.
            out.Datum("kind", Value::Text("unrecognized"));
            out.Note(NoteKind::Unrecognized, 0, "");
        }
    } else if (Options.modern && first == IMAGE_FILE_MACHINE_UNKNOWN &&
               file.U16OrZero(2) == IMPORT_OBJECT_HDR_SIG2) {
        // Version 0 of the anonymous header is a short import member.
        out.Datum("kind", Value::Text(file.U16OrZero(4) == 0 ? "import_member" : "anonymous_object"));
        ListingBudget budget(file);
        PrintAnonymousObject(out, file, budget);
    } else if (file.size() >= IMAGE_ARCHIVE_START_SIZE &&
               std::memcmp(file.data(), IMAGE_ARCHIVE_START, IMAGE_ARCHIVE_START_SIZE) == 0) {
        out.Datum("kind", Value::Text("archive"));
        PrintArchive(out, file);
    } else {
        out.Datum("kind", Value::Text("unrecognized"));
        out.Note(NoteKind::Unrecognized, 0, "unrecognized file format\n");
    }

    ResetPerFileState();
}

namespace {

// The file's path and size (when known), its kind when it cannot be read, and the line that
// says why.
void ReportUnreadable(Report& out, const char* path, const uint64_t* size, const char* line) {
    {
        auto block = out.Block("file");
        out.Datum("path", Value::FileText(path));
        if (size) out.Datum("size", Value::Uint(*size));
    }
    out.Datum("kind", Value::Text("unreadable"));
    out.Note(NoteKind::Unreadable, 0, line);
}

void PrintOpenedFile(Report& out, const char* path) {
    MappedFile mapped;
    // O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular file is then
    // refused as if it could not be opened.
    mapped.fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (mapped.fd < 0 || ::fstat(mapped.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::string line = "Couldn't open \"";
        line += ShownCString(path);
        line += "\" with CreateFile()\n";
        ReportUnreadable(out, path, nullptr, line.c_str());
        return;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size == 0 || size > SIZE_MAX) {
        ReportUnreadable(out, path, &size, "Couldn't open file mapping with CreateFileMapping()\n");
        return;
    }
    mapped.length = static_cast<size_t>(size);
    mapped.address = ::mmap(nullptr, mapped.length, PROT_READ, MAP_PRIVATE, mapped.fd, 0);
    if (mapped.address == MAP_FAILED) {
        ReportUnreadable(out, path, &size, "Couldn't map view of file with MapViewOfFile()\n");
        return;
    }

    {
        auto block = out.Block("file");
        out.Datum("path", Value::FileText(path));
        out.Datum("size", Value::Uint(size));
    }
    out.Text("Dump of file %s (%" PRIu64 " bytes).\n\n", ShownCString(path), size);

    DumpWithFaultRecovery(out, ByteView(static_cast<const uint8_t*>(mapped.address), size),
                          DumpFileContents);
}

}  // namespace

void PrintFileReport(Report& out, const char* path) {
    out.BeginFile();
    PrintOpenedFile(out, path);
    out.EndFile();
}

bool DumpWithFaultRecovery(Report& out, ByteView file, void (*dump)(Report&, ByteView)) {
    if (sigsetjmp(g_faultJump, 1) == 0) {
        g_dumpInProgress = 1;
        dump(out, file);
        g_dumpInProgress = 0;
        return false;
    }
    // The report's own wait for the threads reading beside it was skipped: wait here,
    // before the file is unmapped.
    WaitForBackgroundReaders();
    ResetPerFileState();
    out.Note(NoteKind::MemoryFault, 0, kMemoryFaultText);
    return true;
}

}  // namespace tarsel
