// COFF object files and ROM images.
#pragma once

#include "report/report.h"
#include <cstddef>
#include <cstdint>

#include "coff/symbol_table.h"
#include "common/byte_view.h"
#include "common/listing_budget.h"

namespace tarsel {

// The object report; `object` is the whole file or one archive member's data. Its blocks:
// file_header, sections, and by switch relocations, number_of_symbols and symbols,
// line_numbers, hex_dumps.
void PrintObjectFile(Report& out, ByteView object);

// Where an object's tables lie: from its file header, or from a bigobj object's header.
struct ObjectLayout {
    uint16_t machine = 0;
    uint32_t numberOfSections = 0;
    uint64_t sectionTable = 0;
    uint64_t hexDumpSectionTable = 0;  // where the hex dumps take the headers from
    uint32_t pointerToSymbolTable = 0;
    uint32_t numberOfSymbols = 0;
    SymbolRecordForm form = SymbolRecordForm::Standard;
};

// Everything after the object's header block: the section table, and by switch
// relocations, symbols, line numbers and hex dumps.
void PrintObjectBody(Report& out, ByteView object, const ObjectLayout& layout);

// With --modern, a file or member that begins with the anonymous header (0x0000, 0xFFFF): a
// short import member (version 0), a bigobj object (its class ID), or, for any other
// anonymous object, its header alone. The names an import member shows are charged to
// `budget`; false once it is spent.
bool PrintAnonymousObject(Report& out, ByteView object, ListingBudget& budget);
bool PrintImportMember(Report& out, ByteView member, ListingBudget& budget);
void PrintRomImage(Report& out, ByteView file);
// The name of a relocation type for the machine, or "???_%X".
void RelocationTypeName(uint16_t machine, uint16_t type, char* buffer, size_t capacity);
// The same name, or null where the report shows the number.
const char* FindRelocationTypeName(uint16_t machine, uint16_t type);

}  // namespace tarsel
