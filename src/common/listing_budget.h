// A cap on the data one listing may read, in proportion to the size of the file.
#pragma once

#include <cstdint>

#include "common/byte_view.h"

namespace tarsel {

// Keeps a listing's work linear in the size of the file. In a sound file the tables, names and
// section contents that one listing reads are distinct bytes of the file; a damaged one can
// make many entries share one long name, many descriptors one long table, or many section
// headers one long run of raw data. Each entry, name and run of bytes read is charged here;
// once the listing has read twice the file's size (plus a margin), it claims more data than
// the file holds and is cut off like a listing that runs past the end.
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
