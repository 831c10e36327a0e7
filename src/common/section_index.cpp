// Builds the section index with one sweep over the sorted section boundaries.
#include "common/section_index.h"

#include <algorithm>
#include <queue>

namespace tarsel {

SectionIndex::SectionIndex(std::span<const IMAGE_SECTION_HEADER> sections) {
    struct Range {
        uint32_t start;
        uint32_t end;  // exclusive
        int32_t position;
    };
    std::vector<Range> ranges;
    ranges.reserve(sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        const auto& s = sections[i];
        uint32_t start = s.VirtualAddress;
        uint32_t extent = s.Misc != 0 ? s.Misc.value() : s.SizeOfRawData.value();
        // The end is formed in 32 bits: a section whose end wraps contains no RVA.
        uint32_t end = start + extent;
        if (start < end) ranges.push_back({start, end, static_cast<int32_t>(i)});
    }
    for (const auto& r : ranges) {
        boundaries_.push_back(r.start);
        boundaries_.push_back(r.end);
    }
    std::sort(boundaries_.begin(), boundaries_.end());
    boundaries_.erase(std::unique(boundaries_.begin(), boundaries_.end()), boundaries_.end());
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.start < b.start; });

    // Sweep the boundaries upwards, keeping the started ranges in a heap ordered by table
    // position; ranges that have ended are dropped when they reach the top.
    auto later = [](const Range& a, const Range& b) { return a.position > b.position; };
    std::priority_queue<Range, std::vector<Range>, decltype(later)> open(later);
    owner_.assign(boundaries_.size(), -1);
    size_t next = 0;
    for (size_t k = 0; k < boundaries_.size(); ++k) {
        uint32_t at = boundaries_[k];
        while (next < ranges.size() && ranges[next].start <= at) open.push(ranges[next++]);
        while (!open.empty() && open.top().end <= at) open.pop();
        owner_[k] = open.empty() ? -1 : open.top().position;
    }
}

int32_t SectionIndex::Find(uint32_t rva) const {
    auto it = std::upper_bound(boundaries_.begin(), boundaries_.end(), rva);
    if (it == boundaries_.begin()) return -1;
    return owner_[static_cast<size_t>(it - boundaries_.begin()) - 1];
}

}  // namespace tarsel
