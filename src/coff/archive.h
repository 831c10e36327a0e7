// COFF archives: static and import libraries.
#pragma once

#include "report/report.h"
#include <cstdint>

#include "common/byte_view.h"
#include "common/listing_budget.h"
#include "common/pe_format.h"

namespace tarsel {

// The archive report: every member header, the linker members, the longnames member and
// each object member (through PrintObjectFile, on a view of that member only).
void PrintArchive(Report& out, ByteView file);

// The header lines of one member; `longNames` is the data of the longnames member seen so
// far in this archive (empty when there is none). The long names shown are charged to
// `budget` (many headers can name one long name); false once it is spent, after the
// truncation note in place of the rest of the header.
bool PrintArchiveMemberHeader(Report& out, const IMAGE_ARCHIVE_MEMBER_HEADER& header, uint64_t fileOffset,
                              ByteView longNames, ListingBudget& budget);

// Names the member whose header lies at a file offset of the archive (--modern): the long
// name for "/NNN", otherwise the Name field without its trailing blanks and "/".
class MemberNames {
public:
    MemberNames(ByteView file, ByteView longNames) : file_(file), longNames_(longNames) {}
    // Not found when no member header (ending in "`\n") lies at the offset, or a long
    // name cannot be resolved.
    FileString NameAt(uint32_t headerOffset) const;

private:
    ByteView file_;
    ByteView longNames_;
};

// The data of the longnames member among the first members of the archive (it follows
// the linker members), or an empty view.
ByteView FindLongnamesMember(ByteView file);

// The contents of the special members, each given the member's data. With `names` each
// member offset is followed by the name of the member it points to.
void PrintFirstLinkerMember(Report& out, ByteView member, const MemberNames* names = nullptr);
void PrintSecondLinkerMember(Report& out, ByteView member, const MemberNames* names = nullptr);
// `size` is the member's Size; `member` may be shorter when the file ends first.
void PrintLongnames(Report& out, ByteView member, uint64_t size);

// The long name at `offset` in the longnames data: it ends at the first NUL or the first
// "/\n" (the GNU form), whichever comes first, and the terminator is not part of it.
// `terminatorLength` receives 1 for a NUL, 2 for "/\n" and 0 when the data ends first.
FileString LongNameAt(ByteView longNames, uint64_t offset, uint64_t* terminatorLength);

}  // namespace tarsel
