// A cap on the data one listing may read, and on the text it may print from names, in
// proportion to the size of the file.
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
//
// Names are also charged as printed: a short mangled name can demangle to a text thousands
// of times longer, and many symbols can share one long name. The printed names of a listing
// may come to eight times the file's size (plus the margin), far beyond what real C++ names
// need, before the listing is cut off the same way.
class ListingBudget {
public:
    explicit ListingBudget(ByteView file)
        : left_(2 * file.size() + kMargin), textLeft_(8 * file.size() + kMargin) {}

    // A budget of exactly `reads` bytes read and no name text, for walks that measure what
    // a sound file lets them read by a rule of their own.
    static ListingBudget OfReads(uint64_t reads) { return ListingBudget(reads, 0); }

    // Charges n bytes read; false once the budget is spent.
    bool Spend(uint64_t n) { return Take(left_, n); }
    bool Spend(const FileString& s) { return Spend(s.length + 1); }
    // Charges n bytes of name text printed; false once the budget is spent.
    bool SpendText(uint64_t n) { return Take(textLeft_, n); }
    bool Spent() const { return spent_; }

private:
    static constexpr uint64_t kMargin = 65536;

    ListingBudget(uint64_t reads, uint64_t text) : left_(reads), textLeft_(text) {}

    bool Take(uint64_t& left, uint64_t n) {
        if (spent_ || n > left) {
            spent_ = true;
            return false;
        }
        left -= n;
        return true;
    }

    uint64_t left_;
    uint64_t textLeft_;
    bool spent_ = false;
};

}  // namespace tarsel
