// Placeholder until this block is built: prints nothing.
#include "image/image_tables.h"

namespace tarsel {

template <class W>
void PrintDelayImportTable(const PeImage<W>&, bool) {}

#define INSTANTIATE(W) template void PrintDelayImportTable<W>(const PeImage<W>&, bool);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
