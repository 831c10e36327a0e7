// The walk over the attribute certificate table of an image: at a file offset (not an RVA),
// a sequence of WIN_CERTIFICATE entries, one after the other, until their lengths take up
// the table's Size.
//
// Each entry starts on an 8-byte boundary, as the format asks: the next one begins dwLength
// bytes on, rounded up to a multiple of 8 (the last entry's padding may be missing: the
// table can end with it). Every entry taken lies in the file and advances the walk by at
// least 8 bytes, so the walk ends within (file size / 8) steps whatever the lengths say.
// The certificate listing and the security summary both walk the table this way.
//
//   CertificateWalk walk(file, dir);
//   while (const WIN_CERTIFICATE* cert = walk.Next()) {
//       uint64_t at = walk.Offset();   // the entry's header
//       ...                            // the header's fields
//       if (!walk.Step()) break;       // a length that cannot be followed
//       ...                            // the entry's data, [at, at + dwLength)
//   }
//   if (walk.HeaderCut()) ...          // the next header ran past the end of the file
#pragma once

#include <algorithm>
#include <cstdint>

#include "common/byte_view.h"
#include "common/image_view.h"
#include "common/pe_format.h"

namespace tarsel {

class CertificateWalk {
  public:
    // `dir` is the SECURITY data directory entry (its VirtualAddress a file offset).
    CertificateWalk(ByteView file, DataDirectoryEntry dir)
        : file_(file), offset_(dir.VirtualAddress), remaining_(dir.Size) {}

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

    // Moves to the 8-byte boundary after the entry Next returned; false, without moving, when
    // its dwLength cannot be followed: below the size of its own header (0 included, which
    // would never advance), or beyond what is left of the table.
    bool Step() {
        if (!LengthFits()) return false;
        uint64_t step = std::min((uint64_t{current_->dwLength} + 7) & ~uint64_t{7}, remaining_);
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
    const WIN_CERTIFICATE* current_ = nullptr;
    bool headerCut_ = false;
};

}  // namespace tarsel
