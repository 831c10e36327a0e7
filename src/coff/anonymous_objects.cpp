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

// Reads only ClassID, which lies at bytes 12 to 27, so the 32-byte prefix is enough for this test.
bool IsBigObjClass(const ANON_OBJECT_HEADER_BIGOBJ& h) {
    return std::memcmp(h.ClassID, kBigObjClassId, sizeof kBigObjClassId) == 0;
}

// The header block; the fields after SizeOfData only for a bigobj object.
void PrintAnonymousHeader(Report& out, const ANON_OBJECT_HEADER_BIGOBJ& h, bool bigObj) {
    out.Raw("Anonymous Object Header\n");
    const char* machineName = ShownMachineName(h.Machine);
    out.LabelField("sig1", Value::Uint(h.Sig1), "Sig1:", "%04X\n", h.Sig1.value());
    out.LabelField("sig2", Value::Uint(h.Sig2), "Sig2:", "%04X\n", h.Sig2.value());
    out.LabelField("version", Value::Uint(h.Version), "Version:", "%04X\n", h.Version.value());
    out.LabelField("machine", Value::Enum(h.Machine, machineName), "Machine:", "%04X (%s)\n",
                   h.Machine.value(), machineName);
    out.LabelField("time_date_stamp", Value::Stamp(h.TimeDateStamp), "TimeDateStamp:",
                   "%08X -> %.24s\n", h.TimeDateStamp.value(), StampText(h.TimeDateStamp));
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: the first three groups little-endian, as stored.
    const uint8_t(&id)[16] = h.ClassID;
    out.Datum("bigobj", Value::Bool(bigObj));
    // Stored bytes 01 02 03 ... 10 (hex) print as {04030201-0605-0807-090A-0B0C0D0E0F10}: the last
    // two groups keep their stored order.
    out.LabelField("class_id", Value::Bytes(id, sizeof id), "ClassID:",
                   "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}%s\n",
                   id[3], id[2], id[1], id[0], id[5], id[4], id[7], id[6], id[8], id[9], id[10],
                   id[11], id[12], id[13], id[14], id[15], bigObj ? " (bigobj)" : "");
    out.LabelField("size_of_data", Value::Uint(h.SizeOfData), "SizeOfData:", "%08X\n",
                   h.SizeOfData.value());
    // The fields below lie past the 32-byte prefix. They may be read only because the caller sets
    // `bigObj` after checking that the whole header is in the view.
    if (!bigObj) return;
    out.LabelField("flags", Value::Uint(h.Flags), "Flags:", "%08X\n", h.Flags.value());
    out.LabelField("meta_data_size", Value::Uint(h.MetaDataSize), "MetaDataSize:", "%08X\n",
                   h.MetaDataSize.value());
    out.LabelField("meta_data_offset", Value::Uint(h.MetaDataOffset), "MetaDataOffset:",
                   "%08X\n", h.MetaDataOffset.value());
    out.LabelField("number_of_sections", Value::Uint(h.NumberOfSections), "NumberOfSections:",
                   "%08X\n", h.NumberOfSections.value());
    out.LabelField("pointer_to_symbol_table", Value::Uint(h.PointerToSymbolTable),
                   "PointerToSymbolTable:", "%08X\n", h.PointerToSymbolTable.value());
    out.LabelField("number_of_symbols", Value::Uint(h.NumberOfSymbols), "NumberOfSymbols:",
                   "%08X\n", h.NumberOfSymbols.value());
}

}  // namespace

// The result tells an archive walk whether to go on. It is false only when PrintImportMember has
// spent the budget; a cut header and an unknown class both give true.
bool PrintAnonymousObject(Report& out, ByteView object, ListingBudget& budget) {
    // Offset 4 holds Version, and 0 there marks a short import header, whose layout differs after
    // the first fields. This has to be settled before the bytes are read as an anonymous header.
    if (object.U16OrZero(4) == 0) return PrintImportMember(out, object, budget);
    // A bigobj object needs the whole header; other versions show the 32 bytes that every
    // version has.
    const auto* h = object.AtPrefix<ANON_OBJECT_HEADER_BIGOBJ>(0, kAnonymousHeaderSize);
    auto block = out.Block("anonymous_object_header");
    if (!h) {
        out.Raw("Anonymous Object Header\n");
        out.Truncated();
        out.Raw("\n");
        return true;
    }
    // Both the version and the class must match, since other anonymous objects share this header
    // with a different ClassID.
    bool bigObjClass = h->Version >= 2 && IsBigObjClass(*h);
    // The class can match while the header is cut. With 40 bytes of the 56-byte header present,
    // `bigObjClass` is true and `bigObj` false: the common fields are shown, then the truncation
    // note, and no body follows.
    bool bigObj = bigObjClass && object.Contains(0, sizeof(ANON_OBJECT_HEADER_BIGOBJ));
    PrintAnonymousHeader(out, *h, bigObj);
    if (bigObjClass && !bigObj) out.Truncated();
    out.Raw("\n");
    // Closed by hand so that the blocks of the object body follow the header block instead of
    // nesting in it.
    block.Close();
    if (!bigObj) return true;

    ObjectLayout layout;
    layout.machine = h->Machine;
    layout.numberOfSections = h->NumberOfSections;
    // A bigobj file has no optional header, so its section table starts right after the header, at
    // offset 56.
    layout.sectionTable = sizeof(ANON_OBJECT_HEADER_BIGOBJ);
    layout.hexDumpSectionTable = sizeof(ANON_OBJECT_HEADER_BIGOBJ);
    layout.pointerToSymbolTable = h->PointerToSymbolTable;
    layout.numberOfSymbols = h->NumberOfSymbols;
    // Bigobj symbol records take 20 bytes instead of 18, because their section number is 32 bits
    // wide; read in the classic form, every record after the first would be misplaced.
    layout.form = SymbolRecordForm::BigObj;
    PrintObjectBody(out, object, layout);
    return true;
}

}  // namespace tarsel
