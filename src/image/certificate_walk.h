// The walk over the attribute certificate table of an image: at a file offset (not an RVA),
// a sequence of WIN_CERTIFICATE entries, one after the other, until their lengths take up
// the table's Size.
//
// Two stepping rules are in use. The certificate listing steps by each entry's dwLength as
// stored; the published format asks that each entry start on an 8-byte boundary, so a
// reader that looks for a signature steps by dwLength rounded up to a multiple of 8. Either
// way every entry taken lies in the file and advances the walk by at least 8 bytes, so the
// walk ends within (file size / 8) steps whatever the lengths say.
//
//   CertificateWalk walk(file, dir, CertificateStep::ByLength);
//   while (const WIN_CERTIFICATE* cert = walk.Next()) {
//       uint64_t at = walk.Offset();   // the entry's header
//       ...                            // the header's fields
//       if (!walk.Step()) break;       // a length that cannot be followed
//       ...                            // the entry's data, [at, at + dwLength)
//   }
//   if (walk.HeaderCut()) ...          // the next header ran past the end of the file
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "common/image_view.h"
#include "common/pe_format.h"

namespace tarsel {

enum class CertificateStep : uint8_t {
    ByLength,        // the next entry starts dwLength bytes after this one
    To8ByteBoundary  // dwLength rounded up to a multiple of 8
};

class CertificateWalk {
  public:
    // `dir` is the SECURITY data directory entry (its VirtualAddress a file offset).
    CertificateWalk(ByteView file, DataDirectoryEntry dir, CertificateStep step)
        : file_(file), offset_(dir.VirtualAddress), remaining_(dir.Size), step_(step) {}

    // The header of the entry at the walk's position; null when the walk ends there: fewer
    // bytes are left of the table than a header holds (the padding that takes a table to an
    // 8-byte boundary when Size was rounded up and the last dwLength was not; no fault), or
    // the header runs past the end of the file (HeaderCut()).
    const WIN_CERTIFICATE* Next() {
        if (remaining_ < sizeof(WIN_CERTIFICATE)) return nullptr;
        const auto* cert = file_.At<WIN_CERTIFICATE>(offset_);
        headerCut_ = cert == nullptr;
        current_ = cert;
        return cert;
    }

    // True when the dwLength of the entry Next returned covers at least its own header and
    // no more than what is left of the table (its data may still run past the file).
    bool LengthFits() const {
        return current_ && current_->dwLength >= sizeof(WIN_CERTIFICATE) &&
               current_->dwLength <= remaining_;
    }

    // The file offset of the entry Next returned (until Step).
    uint64_t Offset() const { return offset_; }

    // Moves past the entry Next returned; false, without moving, when its dwLength cannot be
    // followed: below the size of its own header (0 included, which would never advance),
    // or a step beyond what is left of the table.
    bool Step() {
        if (!current_) return false;
        uint32_t length = current_->dwLength;
        uint64_t step = step_ == CertificateStep::To8ByteBoundary
                            ? (uint64_t{length} + 7) & ~uint64_t{7}
                            : uint64_t{length};
        if (length < sizeof(WIN_CERTIFICATE) || step > remaining_) return false;
        offset_ += step;
        remaining_ -= step;
        current_ = nullptr;
        return true;
    }

    // True when the walk ended at a header that runs past the end of the file.
    bool HeaderCut() const { return headerCut_; }

  private:
    ByteView file_;
    uint64_t offset_;
    uint64_t remaining_;
    CertificateStep step_;
    const WIN_CERTIFICATE* current_ = nullptr;
    bool headerCut_ = false;
};

}  // namespace tarsel
