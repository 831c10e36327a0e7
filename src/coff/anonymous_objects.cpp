// Files and members that begin with the anonymous header (0x0000, 0xFFFF), shown with
// --modern: bigobj objects, short import members, and other anonymous objects by header.
#include <cstring>

#include "coff/object_file.h"
#include "coff/object_formats.h"
#include "common/file_header.h"
#include "common/output.h"
#include "common/time_text.h"

namespace tarsel {
namespace {

// The anonymous header of every version: the fields up to SizeOfData.
constexpr uint64_t kAnonymousHeaderSize = 32;

bool IsBigObjClass(const ANON_OBJECT_HEADER_BIGOBJ& h) {
    return std::memcmp(h.ClassID, kBigObjClassId, sizeof kBigObjClassId) == 0;
}

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: the first three groups little-endian, as stored.
void PrintClassId(const uint8_t (&id)[16]) {
    Print("{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id[3], id[2],
          id[1], id[0], id[5], id[4], id[7], id[6], id[8], id[9], id[10], id[11], id[12], id[13],
          id[14], id[15]);
}

// The header block; the fields after SizeOfData only for a bigobj object.
void PrintAnonymousHeader(const ANON_OBJECT_HEADER_BIGOBJ& h, bool bigObj) {
    PrintText("Anonymous Object Header\n");
    PrintLabelLine("Sig1:", "%04X\n", h.Sig1.value());
    PrintLabelLine("Sig2:", "%04X\n", h.Sig2.value());
    PrintLabelLine("Version:", "%04X\n", h.Version.value());
    PrintLabelLine("Machine:", "%04X (%s)\n", h.Machine.value(), ShownMachineName(h.Machine));
    PrintLabelLine("TimeDateStamp:", "%08X -> %.24s\n", h.TimeDateStamp.value(),
                   StampText(h.TimeDateStamp));
    Print("  %-*s", kLabelWidth, "ClassID:");
    PrintClassId(h.ClassID);
    PrintText(bigObj ? " (bigobj)\n" : "\n");
    PrintLabelLine("SizeOfData:", "%08X\n", h.SizeOfData.value());
    if (!bigObj) return;
    PrintLabelLine("Flags:", "%08X\n", h.Flags.value());
    PrintLabelLine("MetaDataSize:", "%08X\n", h.MetaDataSize.value());
    PrintLabelLine("MetaDataOffset:", "%08X\n", h.MetaDataOffset.value());
    PrintLabelLine("NumberOfSections:", "%08X\n", h.NumberOfSections.value());
    PrintLabelLine("PointerToSymbolTable:", "%08X\n", h.PointerToSymbolTable.value());
    PrintLabelLine("NumberOfSymbols:", "%08X\n", h.NumberOfSymbols.value());
}

}  // namespace

bool PrintAnonymousObject(Report& out, ByteView object, ListingBudget& budget) {
    if (object.U16OrZero(4) == 0) return PrintImportMember(LegacyReport(), object, budget);
    // A bigobj object needs the whole header; other versions show the 32 bytes that every
    // version has.
    const auto* h = object.AtPrefix<ANON_OBJECT_HEADER_BIGOBJ>(0, kAnonymousHeaderSize);
    if (!h) {
        PrintText("Anonymous Object Header\n");
        PrintTruncated();
        PrintText("\n");
        return true;
    }
    bool bigObjClass = h->Version >= 2 && IsBigObjClass(*h);
    bool bigObj = bigObjClass && object.Contains(0, sizeof(ANON_OBJECT_HEADER_BIGOBJ));
    PrintAnonymousHeader(*h, bigObj);
    if (bigObjClass && !bigObj) PrintTruncated();
    PrintText("\n");
    if (!bigObj) return true;

    ObjectLayout layout;
    layout.machine = h->Machine;
    layout.numberOfSections = h->NumberOfSections;
    layout.sectionTable = sizeof(ANON_OBJECT_HEADER_BIGOBJ);
    layout.hexDumpSectionTable = sizeof(ANON_OBJECT_HEADER_BIGOBJ);
    layout.pointerToSymbolTable = h->PointerToSymbolTable;
    layout.numberOfSymbols = h->NumberOfSymbols;
    layout.form = SymbolRecordForm::BigObj;
    PrintObjectBody(LegacyReport(), object, layout);
    return true;
}

}  // namespace tarsel
