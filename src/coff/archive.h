// COFF archives: static and import libraries.
#pragma once

#include <cstdint>

#include "common/byte_view.h"
#include "common/listing_budget.h"
#include "common/pe_format.h"

namespace tarsel {

// The archive report: every member header, the linker members, the longnames member and
// each object member (through PrintObjectFile, on a view of that member only).
void PrintArchive(ByteView file);

// The header lines of one member; `longNames` is the data of the longnames member seen so
// far in this archive (empty when there is none). The long names shown are charged to
// `budget` (many headers can name one long name); false once it is spent, after the
// truncation note in place of the rest of the header.
bool PrintArchiveMemberHeader(const IMAGE_ARCHIVE_MEMBER_HEADER& header, uint64_t fileOffset,
                              ByteView longNames, ListingBudget& budget);

// The contents of the special members, each given the member's data.
void PrintFirstLinkerMember(ByteView member);
void PrintSecondLinkerMember(ByteView member);
// `size` is the member's Size; `member` may be shorter when the file ends first.
void PrintLongnames(ByteView member, uint64_t size);

// The long name at `offset` in the longnames data: it ends at the first NUL or the first
// "/\n" (the GNU form), whichever comes first, and the terminator is not part of it.
// `terminatorLength` receives 1 for a NUL, 2 for "/\n" and 0 when the data ends first.
FileString LongNameAt(ByteView longNames, uint64_t offset, uint64_t* terminatorLength);

}  // namespace tarsel
