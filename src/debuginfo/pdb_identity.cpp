// PDB identity lines: "  %-*s%s" with the label column of header blocks.
#include "debuginfo/pdb_identity.h"

#include "common/listing_budget.h"
#include "common/output.h"

namespace tarsel {
namespace {

constexpr uint32_t kDebugTypeCodeView = 2;
constexpr uint32_t kSignatureRSDS = 0x53445352;  // "RSDS"
constexpr uint32_t kSignatureNB10 = 0x3031424E;  // "NB10"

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

void Line(const char* label, const char* value) {
    PrintLabelLine(label, "%s\n", value);
}

// The path of a record, read within the entry's data. False once the listing's names
// budget is spent (many entries can share one long path).
bool PrintPath(ByteView data, uint64_t pathOffset, ListingBudget& budget) {
    FileString path = data.CString(pathOffset);
    if (!budget.SpendText(path.length + 1)) return false;
    Line("PDB path:", path.found ? Shown(path) : "");
    return true;
}

}  // namespace

void PrintPdbIdentities(ByteView file, std::span<const IMAGE_DEBUG_DIRECTORY> entries) {
    ListingBudget budget(file);
    for (const IMAGE_DEBUG_DIRECTORY& e : entries) {
        if (e.Type != kDebugTypeCodeView) continue;
        // The record is what the entry's SizeOfData covers, as far as the file holds it.
        ByteView data = file.Sub(e.PointerToRawData, e.SizeOfData);
        bool cut = data.size() < e.SizeOfData;
        const auto* signature = data.At<le32>(0);
        if (!signature) continue;
        char text[64];
        if (*signature == kSignatureRSDS) {
            const auto* r = data.At<CV_INFO_PDB70>(0);
            if (!r) {
                if (cut) PrintTruncated();
                continue;
            }
            if (!PrintPath(data, sizeof *r, budget)) break;
            const uint8_t* d4 = r->Data4;
            FormatTo(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                     r->Data1.value(), unsigned{r->Data2}, unsigned{r->Data3}, d4[0], d4[1], d4[2],
                     d4[3], d4[4], d4[5], d4[6], d4[7]);
            Line("GUID:", text);
            FormatTo(text, sizeof text, "%u", r->Age.value());
            Line("Age:", text);
            FormatTo(text, sizeof text, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X%X",
                     r->Data1.value(), unsigned{r->Data2}, unsigned{r->Data3}, d4[0], d4[1], d4[2],
                     d4[3], d4[4], d4[5], d4[6], d4[7], r->Age.value());
            Line("Symbol server key:", text);
        } else if (*signature == kSignatureNB10) {
            const auto* r = data.At<CV_INFO_PDB20>(0);
            if (!r) {
                if (cut) PrintTruncated();
                continue;
            }
            if (!PrintPath(data, sizeof *r, budget)) break;
            FormatTo(text, sizeof text, "%08X", r->Signature.value());
            Line("Signature:", text);
            FormatTo(text, sizeof text, "%u", r->Age.value());
            Line("Age:", text);
        }
    }
    if (budget.Spent()) PrintTruncated();
}

}  // namespace tarsel
