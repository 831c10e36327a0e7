// PDB identity lines: "  %-*s%s" with the label column of header blocks.
#include "debuginfo/pdb_identity.h"

#include "common/listing_budget.h"
#include "common/output.h"
#include "debuginfo/codeview_format.h"
#include "debuginfo/debug_directory.h"

namespace tarsel {
namespace {

// The fixed parts of the two records; the PDB path follows each, NUL-terminated.
struct CV_INFO_PDB70 {
    le32 CvSignature;
    le32 Data1;  // the GUID, its first three groups little-endian
    le16 Data2;
    le16 Data3;
    uint8_t Data4[8];
    le32 Age;
};
static_assert(sizeof(CV_INFO_PDB70) == 24);

struct CV_INFO_PDB20 {
    le32 CvSignature;
    le32 Offset;
    le32 Signature;
    le32 Age;
};
static_assert(sizeof(CV_INFO_PDB20) == 16);

// The path of a record, read within the entry's data. False once the listing's names
// budget is spent (many entries can share one long path).
bool PrintPath(ByteView data, uint64_t pathOffset, ListingBudget& budget) {
    FileString path = data.CString(pathOffset);
    if (!budget.SpendText(path.length + 1)) return false;
    PrintLabelLine("PDB path:", "%s\n", path.found ? Shown(path) : "");
    return true;
}

}  // namespace

void PrintPdbIdentities(Report& out, ByteView file, std::span<const IMAGE_DEBUG_DIRECTORY> entries) {
    ListingBudget budget(file);
    for (const IMAGE_DEBUG_DIRECTORY& e : entries) {
        if (e.Type != IMAGE_DEBUG_TYPE_CODEVIEW) continue;
        // The record is what the entry's SizeOfData covers, as far as the file holds it.
        ByteView data = file.Sub(e.PointerToRawData, e.SizeOfData);
        bool cut = data.size() < e.SizeOfData;
        const auto* signature = data.At<le32>(0);
        if (!signature) continue;
        if (*signature == kSignatureRSDS) {
            const auto* r = data.At<CV_INFO_PDB70>(0);
            if (!r) {
                if (cut) PrintTruncated();
                continue;
            }
            if (!PrintPath(data, sizeof *r, budget)) break;
            const uint8_t* d4 = r->Data4;
            PrintLabelLine("GUID:", "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n",
                           r->Data1.value(), unsigned{r->Data2}, unsigned{r->Data3}, d4[0], d4[1],
                           d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
            PrintLabelLine("Age:", "%u\n", r->Age.value());
            PrintLabelLine("Symbol server key:", "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X%X\n",
                           r->Data1.value(), unsigned{r->Data2}, unsigned{r->Data3}, d4[0], d4[1],
                           d4[2], d4[3], d4[4], d4[5], d4[6], d4[7], r->Age.value());
        } else if (*signature == kSignatureNB10) {
            const auto* r = data.At<CV_INFO_PDB20>(0);
            if (!r) {
                if (cut) PrintTruncated();
                continue;
            }
            if (!PrintPath(data, sizeof *r, budget)) break;
            PrintLabelLine("Signature:", "%08X\n", r->Signature.value());
            PrintLabelLine("Age:", "%u\n", r->Age.value());
        }
    }
    if (budget.Spent()) PrintTruncated();
}

}  // namespace tarsel
