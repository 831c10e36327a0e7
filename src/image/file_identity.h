// The triage facts of an image (--modern): the "File identity:" block (file digests,
// Authenticode image digest, import hash, Rich header, overlay), the "Rich Header" block,
// and the entropy and MD5 of each section's raw data for the section table.
#pragma once

#include "report/report.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/section_table.h"
#include "image/image_digest.h"
#include "image/image_width.h"
#include "image/imphash.h"
#include "image/rich_header.h"
#include "image/triage_digests.h"
#include "image/triage_work.h"

namespace tarsel {

// The bytes after the end of the last section's raw data.
struct Overlay {
    uint64_t offset = 0;
    uint64_t size = 0;
    bool holdsCertificateTable = false;  // the certificate table lies within it
    bool onlyCertificateTable = false;   // ... and is all of it
};

// Where the overlay starts: the furthest end of any section's raw data (PointerToRawData
// plus SizeOfRawData, as stored), and never before the end of the section table. None
// when nothing follows.
template <class W>
std::optional<Overlay> FindOverlay(const PeImage<W>& image);

// The raw data of a section as it is measured: from PointerToRawData (rounded down to a
// multiple of 512 when FileAlignment is 512 or more, as the loader reads it), SizeOfRawData
// bytes, clipped to the file.
template <class W>
std::span<const uint8_t> MeasuredSectionData(const PeImage<W>& image,
                                            const IMAGE_SECTION_HEADER& section);

// The facts of one image, computed once for the two places that show them. Made at the
// start of the image's report: the digests that read the whole file start then (see
// TriageWork); the import hash and the Rich header are found when they are shown.
template <class W>
class ImageTriage {
public:
    explicit ImageTriage(const PeImage<W>& image);

    // One measure per section header in the file, in table order.
    std::span<const SectionMeasure> Sections() { return work_.Sections(); }
    const FileDigests& File() { return work_.File(); }
    const ImageDigest& Authentihash() { return work_.Authentihash(); }

private:
    TriageWork work_;
};

// Prints the "File identity:" block and, for an image with a Rich header, the "Rich Header"
// block, as the data block "triage".
template <class W>
void PrintFileIdentity(Report& out, const PeImage<W>& image, ImageTriage<W>& triage);

}  // namespace tarsel
