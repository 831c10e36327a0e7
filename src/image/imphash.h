// The import hash (imphash) of an image: the MD5 of its imports as "library.function" pairs,
// the way pefile's get_imphash() forms them.
#pragma once

#include <cstdint>
#include <string>

#include "image/image_width.h"
#include "image/triage_digests.h"

namespace tarsel {

struct ImportHash {
    std::string text;       // the pairs joined by ",", as hashed; empty: no import counts
    uint8_t md5[kMd5Size] = {};
    // Set when there is no hash although there are imports: the walk ran out of budget, or
    // libcrypto could not compute it.
    const char* failure = nullptr;

    bool HasHash() const { return !text.empty() && !failure; }
};

// Walks the regular import descriptors (not the delay-load or bound ones) in order, within
// the budget the import listing uses:
// - an RVA that no section holds is read as a file offset, as pefile reads it;
// - the array ends at an all-zero descriptor or at the end of the file; a descriptor whose
//   name cannot be read or is empty is left out, as is one whose lookup table (or, when
//   that cannot be read, address table) lies outside the file, and one with a hint/name
//   entry outside the file;
// - names are read up to 512 bytes; a DLL name with a character outside the file name set
//   (a control character, a blank, `"*:<>?|`, DEL or a byte above it) counts as
//   "*invalid*"; a function name with a character outside letters, digits and `_?@$().<>`
//   (or an empty one) is left out;
// - the library is the DLL name in lower case without its extension when that is dll, ocx
//   or sys; the function is its name in lower case, or for an import by ordinal the name
//   that the ordinal tables give (ws2_32.dll, wsock32.dll, oleaut32.dll) or "ord<N>".
template <class W>
ImportHash ComputeImportHash(const PeImage<W>& image);

}  // namespace tarsel
