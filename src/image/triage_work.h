// The triage digests that read every byte of an image: the MD5, SHA-1 and SHA-256 of the
// file, its Authenticode digest, and the entropy and MD5 of each section's raw data. For a
// large file they run on worker threads from the start of the image's report, which goes on
// meanwhile and waits only where it shows them; a small file computes them where they are
// asked for.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "common/byte_view.h"
#include "common/section_table.h"
#include "image/image_digest.h"
#include "image/triage_digests.h"

namespace tarsel {

class TriageWork {
public:
    // The file, its digest layout, and the raw data of the first sections as they are
    // measured (one span per section header, in table order) of `headers` in all; the
    // others get no measure. Everything points into the mapped file, which must outlive
    // this object.
    TriageWork(ByteView file, const ImageDigestLayout& layout,
               std::vector<std::span<const uint8_t>> sections, size_t headers);
    // Waits for every job that has been started.
    ~TriageWork();
    TriageWork(const TriageWork&) = delete;
    TriageWork& operator=(const TriageWork&) = delete;

    // Each waits for the jobs it needs (and runs those no worker has taken yet). A section
    // without a measure has an empty entropy and MD5.
    std::span<const SectionMeasure> Sections();
    const FileDigests& File();
    const ImageDigest& Authentihash();

    // Files below this size are measured on the report's own thread: starting threads
    // would cost more than it saves.
    static constexpr uint64_t kThreadedFileSize = 256 * 1024;

    struct State;

private:
    std::shared_ptr<State> state_;
    FileDigests file_;
};

}  // namespace tarsel
