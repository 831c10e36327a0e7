// The PDB identity of a debug directory's CodeView entries: the name, GUID or signature and
// age that tie an image to its program database, and the key symbol servers index it by.
#pragma once

#include <span>

#include "common/byte_view.h"
#include "common/pe_format.h"
#include "report/report.h"

namespace tarsel {

// For every CODEVIEW entry whose data is an RSDS or NB10 record, the identity lines: an item
// of the list "pdb" each.
void PrintPdbIdentities(Report& out, ByteView file, std::span<const IMAGE_DEBUG_DIRECTORY> entries);

}  // namespace tarsel
