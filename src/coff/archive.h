// COFF archives: static and import libraries.
#pragma once

#include "common/byte_view.h"

namespace tarsel {

void PrintArchive(ByteView file);

}  // namespace tarsel
