// Placeholder until this block is built: prints nothing.
#include "image/image_tables.h"

namespace tarsel {

template <class W>
void PrintRuntimeFunctions(const PeImage<W>&) {}

#define INSTANTIATE(W) template void PrintRuntimeFunctions<W>(const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
