// Placeholder until this block is built: prints nothing.
#include "resources/resources.h"

namespace tarsel {

ResourceDetailRefsRecord ResourceDetailRefs;

void ClearResourceDetailRefs() { ResourceDetailRefs = ResourceDetailRefsRecord{}; }

template <class W>
void PrintResources(const PeImage<W>&) {
    ClearResourceDetailRefs();
}

#define INSTANTIATE(W) template void PrintResources<W>(const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
