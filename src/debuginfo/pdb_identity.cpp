// PDB identity lines: "  %-*s%s" with the label column of header blocks, one item of the
// "pdb" list for each CodeView entry that names a program database.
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

// What a debug directory entry holds for the identity lines.
enum class Identity : uint8_t {
    None,   // no CodeView entry, or no RSDS or NB10 record
    Cut,    // an RSDS or NB10 signature whose record's fixed part the file cuts off
    Pdb70,  // an RSDS record (CV_INFO_PDB70)
    Pdb20,  // an NB10 record (CV_INFO_PDB20)
};

// The identity of entry `e`; `data` is set to the record: what the entry's SizeOfData
// covers, as far as the file holds it.
Identity IdentityOf(ByteView file, const IMAGE_DEBUG_DIRECTORY& e, ByteView& data) {
    if (e.Type != IMAGE_DEBUG_TYPE_CODEVIEW) return Identity::None;
    DebugEntryData entry = EntryData(file, e);
    data = entry.bytes;
    bool cut = entry.cut;
    const auto* signature = data.At<le32>(0);
    if (!signature) return Identity::None;
    if (*signature == kSignatureRSDS) {
        if (data.At<CV_INFO_PDB70>(0)) return Identity::Pdb70;
    } else if (*signature == kSignatureNB10) {
        if (data.At<CV_INFO_PDB20>(0)) return Identity::Pdb20;
    } else {
        return Identity::None;
    }
    return cut ? Identity::Cut : Identity::None;
}

void ReportPath(Report& out, const FileString& path) {
    out.LabelField("path", path.found ? Value::FileText(path.view()) : Value::None(), "PDB path:",
                   "%s\n", path.found ? Shown(path) : "");
}

}  // namespace

void PrintPdbIdentities(Report& out, ByteView file, std::span<const IMAGE_DEBUG_DIRECTORY> entries) {
    // The list is there when some entry names a program database.
    bool named = false;
    for (const IMAGE_DEBUG_DIRECTORY& e : entries) {
        ByteView data;
        Identity identity = IdentityOf(file, e, data);
        if (identity == Identity::Pdb70 || identity == Identity::Pdb20) {
            named = true;
            break;
        }
    }

    ListingBudget budget(file);
    {
        Scope list = named ? out.List("pdb") : Scope(nullptr);
        for (const IMAGE_DEBUG_DIRECTORY& e : entries) {
            ByteView data;
            Identity identity = IdentityOf(file, e, data);
            if (identity == Identity::None) continue;
            if (identity == Identity::Cut) {
                out.Truncated();
                continue;
            }
            // The path follows the record's fixed part. Many entries can share one long
            // path: once the listing's names budget is spent, the listing ends.
            uint64_t pathOffset =
                identity == Identity::Pdb70 ? sizeof(CV_INFO_PDB70) : sizeof(CV_INFO_PDB20);
            FileString path = data.CString(pathOffset);
            if (!budget.SpendText(path.length + 1)) break;
            auto item = out.Item();
            if (identity == Identity::Pdb70) {
                const auto* r = data.At<CV_INFO_PDB70>(0);
                out.Datum("cv_signature", Value::Uint(r->CvSignature));
                ReportPath(out, path);
                const uint8_t* d4 = r->Data4;
                out.LabelField("guid", Value::Bytes(&r->Data1, 16), "GUID:",
                               "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\n",
                               r->Data1.value(), unsigned{r->Data2}, unsigned{r->Data3}, d4[0],
                               d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
                out.LabelField("age", Value::Uint(r->Age), "Age:", "%u\n", r->Age.value());
                char key[48];
                size_t n = FormatTo(key, sizeof key,
                                    "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X%X",
                                    r->Data1.value(), unsigned{r->Data2}, unsigned{r->Data3},
                                    d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7],
                                    r->Age.value());
                out.LabelField("symbol_server_key", Value::Text({key, n}), "Symbol server key:",
                               "%s\n", key);
            } else {
                const auto* r = data.At<CV_INFO_PDB20>(0);
                out.Datum("cv_signature", Value::Uint(r->CvSignature));
                ReportPath(out, path);
                out.LabelField("signature", Value::Uint(r->Signature), "Signature:", "%08X\n",
                               r->Signature.value());
                out.LabelField("age", Value::Uint(r->Age), "Age:", "%u\n", r->Age.value());
            }
        }
    }
    if (budget.Spent()) out.Truncated();
}

}  // namespace tarsel
