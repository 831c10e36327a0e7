// The triage digests as jobs that worker threads and the report's thread share.
#include "image/triage_work.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "common/background_reads.h"
#include "common/entropy.h"
#include "image/crypto_library.h"

namespace tarsel {
namespace {

enum class JobKind : uint8_t { FileDigests, Authentihash, Section };

struct Job {
    JobKind kind;
    size_t index = 0;  // the section, or which of the two file digest jobs (0, 1)
    unsigned which = 0;  // the file digests the job computes
};

// A job's state: waiting to be taken, running, done (or dropped).
enum : uint8_t { kWaiting = 0, kRunning = 1, kDone = 2 };

// Enough to overlap the whole file's MD5, the largest sections and the SHA digests; more
// would only compete with the report for the processors.
constexpr unsigned kMaxWorkers = 4;

constexpr const char* kFaultText = "memory fault while reading the file";

}  // namespace

struct TriageWork::State {
    ByteView file;
    ImageDigestLayout layout;
    std::vector<std::span<const uint8_t>> data;

    std::vector<SectionMeasure> sections;
    FileDigests fileDigests[2];  // the file digest jobs' results
    ImageDigest authentihash;

    std::vector<Job> jobs;  // in the order workers take them
    std::unique_ptr<std::atomic<uint8_t>[]> states;

    void Run(const Job& job);
    void Fail(const Job& job);
    // Takes job i when no one has; false when it was taken before.
    bool Take(size_t i) {
        uint8_t expected = kWaiting;
        return states[i].compare_exchange_strong(expected, kRunning);
    }
    void Finish(size_t i) {
        states[i].store(kDone, std::memory_order_release);
        states[i].notify_all();
    }
    // Runs job i here unless it is taken, then waits until it is done.
    void Need(size_t i) {
        if (Take(i)) {
            Run(jobs[i]);
            Finish(i);
        }
        for (uint8_t s = states[i].load(std::memory_order_acquire); s != kDone;
             s = states[i].load(std::memory_order_acquire)) {
            states[i].wait(s);
        }
    }
};

void TriageWork::State::Run(const Job& job) {
    switch (job.kind) {
        case JobKind::FileDigests:
            fileDigests[job.index] = DigestWholeFile(file, job.which);
            break;
        case JobKind::Authentihash:
            authentihash = ComputeImageDigest(layout, "sha256");
            break;
        case JobKind::Section: {
            SectionMeasure& m = sections[job.index];
            std::span<const uint8_t> bytes = data[job.index];
            EntropyText(ShannonEntropy(bytes), m.entropy, sizeof m.entropy);
            if (Md5Of(bytes, m.md5Bytes)) {
                std::string hex = LowerHex(m.md5Bytes);
                std::copy(hex.begin(), hex.end(), m.md5);
            }
            break;
        }
    }
}

// What a job that a memory fault cut short leaves: no value.
void TriageWork::State::Fail(const Job& job) {
    switch (job.kind) {
        case JobKind::FileDigests:
            fileDigests[job.index].ok = false;
            break;
        case JobKind::Authentihash:
            authentihash = ImageDigest{{}, "", kFaultText};
            break;
        case JobKind::Section:
            sections[job.index] = SectionMeasure{};
            break;
    }
}

namespace {

// A worker takes the jobs in order until none is left. A memory fault while it reads ends
// the job it was running (its result stays empty) and the worker goes on.
void Work(std::shared_ptr<TriageWork::State> state) {
    sigjmp_buf recovery;
    volatile size_t current = SIZE_MAX;
    if (sigsetjmp(recovery, 1) != 0) {
        state->Fail(state->jobs[current]);
        state->Finish(current);
    }
    BackgroundRecoveryPoint() = &recovery;
    for (size_t i = current == SIZE_MAX ? 0 : current + 1; i < state->jobs.size(); ++i) {
        if (!state->Take(i)) continue;
        current = i;
        state->Run(state->jobs[i]);
        state->Finish(i);
    }
    BackgroundRecoveryPoint() = nullptr;
    state.reset();
    BackgroundReaderFinished();
}

}  // namespace

TriageWork::TriageWork(ByteView file, const ImageDigestLayout& layout,
                       std::vector<std::span<const uint8_t>> sections, size_t headers)
    : state_(std::make_shared<State>()) {
    State& s = *state_;
    s.file = file;
    s.layout = layout;
    s.data = std::move(sections);
    s.sections.resize(std::max(headers, s.data.size()));
    unsigned workers = 0;
    if (file.size() >= kThreadedFileSize) {
        unsigned processors = std::thread::hardware_concurrency();
        workers = std::min(kMaxWorkers, processors > 1 ? processors - 1 : 0u);
    }
    // With workers, the three passes over the whole file first, each on a thread of its
    // own: the MD5, the longest; the SHA-1 and SHA-256 together; the Authenticode digest.
    // Then the sections, largest first, which the report needs first and helps with. Without
    // workers the three file digests take one pass, and the sections come first.
    if (workers != 0) {
        s.jobs.push_back({JobKind::FileDigests, 0, kFileMd5});
        s.jobs.push_back({JobKind::FileDigests, 1, kFileSha1 | kFileSha256});
        s.jobs.push_back({JobKind::Authentihash});
    }
    size_t firstSection = s.jobs.size();
    for (size_t i = 0; i < s.data.size(); ++i) s.jobs.push_back({JobKind::Section, i});
    std::stable_sort(s.jobs.begin() + static_cast<ptrdiff_t>(firstSection), s.jobs.end(),
                     [&s](const Job& a, const Job& b) {
                         return s.data[a.index].size() > s.data[b.index].size();
                     });
    if (workers == 0) {
        s.jobs.push_back({JobKind::FileDigests, 0, kFileMd5 | kFileSha1 | kFileSha256});
        s.jobs.push_back({JobKind::Authentihash});
    }
    s.states = std::make_unique<std::atomic<uint8_t>[]>(s.jobs.size());
    for (size_t i = 0; i < s.jobs.size(); ++i) s.states[i].store(kWaiting);

    // Once, before any thread uses it; without libcrypto every job fails at once, here.
    if (StartCryptoLibrary()) workers = 0;
    for (unsigned i = 0; i < workers; ++i) {
        BackgroundReaderStarted();
        try {
            std::thread(Work, state_).detach();
        } catch (...) {
            // No thread to be had: the report's thread does what is left.
            BackgroundReaderFinished();
            break;
        }
    }
}

TriageWork::~TriageWork() {
    // Jobs nobody took are dropped; those running are waited for, since they read the file.
    for (size_t i = 0; i < state_->jobs.size(); ++i) {
        if (state_->Take(i)) state_->Finish(i);
        state_->Need(i);
    }
}

std::span<const SectionMeasure> TriageWork::Sections() {
    for (size_t i = 0; i < state_->jobs.size(); ++i) {
        if (state_->jobs[i].kind == JobKind::Section) state_->Need(i);
    }
    return state_->sections;
}

const FileDigests& TriageWork::File() {
    State& s = *state_;
    bool ok = true;
    for (size_t i = 0; i < s.jobs.size(); ++i) {
        const Job& job = s.jobs[i];
        if (job.kind != JobKind::FileDigests) continue;
        s.Need(i);
        const FileDigests& d = s.fileDigests[job.index];
        ok = ok && d.ok;
        if (job.which & kFileMd5) std::copy(d.md5, d.md5 + kMd5Size, file_.md5);
        if (job.which & kFileSha1) std::copy(d.sha1, d.sha1 + kSha1Size, file_.sha1);
        if (job.which & kFileSha256) std::copy(d.sha256, d.sha256 + kSha256Size, file_.sha256);
    }
    file_.ok = ok;
    return file_;
}

const ImageDigest& TriageWork::Authentihash() {
    for (size_t i = 0; i < state_->jobs.size(); ++i) {
        if (state_->jobs[i].kind == JobKind::Authentihash) state_->Need(i);
    }
    return state_->authentihash;
}

}  // namespace tarsel
