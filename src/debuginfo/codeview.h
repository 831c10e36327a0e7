// CodeView information in the NBxx formats: the header, the subsection directory and the
// module, global publics and segment map subsections.
#pragma once

#include <cstdint>
#include <string>

#include "common/byte_view.h"
#include "common/listing_budget.h"
#include "report/report.h"

namespace tarsel {

// The whole CodeView dump of the data at `offset` in the file, reported into the scope the
// caller has open (its "codeview" block): offset, signature, lfo_directory, the dir_header
// block and the dir_entries and subsections lists.
void PrintCodeView(Report& out, ByteView file, uint64_t offset);

// Reports subsection `entryNumber` (1-based) of type `type` at `offset` in the file, into
// the scope the caller has open (an item of the subsections list). `size` is the
// directory's size for it, which the dumps do not consult. Returns the number of
// subsection bytes the dump walked, so that the caller can bound the total; the symbol
// texts it prints are charged to `budget`, shared by all subsections of one dump.
uint64_t PrintCodeViewSubsection(Report& out, ByteView file, uint16_t type, uint64_t offset, uint32_t size,
                                 uint32_t entryNumber, ListingBudget& budget);

// The name of a subsection type, or "<unknown>".
const char* SubsectionName(uint32_t type);

// The name of a symbol record type, or "<Unknown:%X>" formatted into a static buffer that
// the next such call overwrites.
const char* SymbolRecordName(uint32_t type);

// The record text of a 16:32 data or public symbol (types 0x0201-0x0203) at `offset`, the
// decorated names undecorated through the optional service. Returns false when the record
// runs past the end of the file; `text` then holds what could be read (empty when the
// fixed fields do not fit, the name cut otherwise).
bool FormatDataSymbol(ByteView file, uint64_t offset, std::string& text);

// The same for a public symbol with a 32-bit type index (type 0x1009); no undecoration.
bool FormatNewPublicSymbol(ByteView file, uint64_t offset, std::string& text);

// The sstGlobalPub subsection at `offset`: its header fields and the list "symbols" of its
// records, reported into the scope the caller has open. Returns the
// number of bytes walked. Each record's text is charged to `budget` (a record's name can
// run past the record, so short overlapping records could print far more than they hold);
// once it is spent the walk ends with the truncation note.
uint64_t PrintGlobalPublics(Report& out, ByteView file, uint64_t offset, ListingBudget& budget);

}  // namespace tarsel
