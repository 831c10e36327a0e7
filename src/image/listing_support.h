// Helpers shared by the import, delay-load import, bound import and export listings.
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "image/image_width.h"
#include "image/rva_lookup.h"

namespace tarsel {

// The zero-terminated string at rva; not found when no section contains rva or the
// position lies outside the file.
template <class W>
FileString StringAtRva(uint32_t rva, const PeImage<W>& image) {
    auto offset = RvaToPointer(rva, image);
    return offset ? image.File().CString(*offset) : FileString{};
}

// Keeps a listing's work linear in the size of the file. In a sound image the tables and
// names that one listing reads are distinct bytes of the file; a damaged one can make many
// entries share one long name, or many descriptors one long table. Each entry and name read
// is charged here; once the listing has read twice the file's size (plus a margin), it
// claims more data than the file holds and is cut off like a listing that runs past the end.
class ListingBudget {
public:
    explicit ListingBudget(ByteView file) : left_(2 * file.size() + 65536) {}

    // Charges n bytes; false once the budget is spent.
    bool Spend(uint64_t n) {
        if (spent_ || n > left_) {
            spent_ = true;
            return false;
        }
        left_ -= n;
        return true;
    }
    bool Spend(const FileString& s) { return Spend(s.length + 1); }
    bool Spent() const { return spent_; }

private:
    uint64_t left_;
    bool spent_ = false;
};

}  // namespace tarsel
