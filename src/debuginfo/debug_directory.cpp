// The debug directory table, the debug data pointers it fills, and the dumps of the
// miscellaneous record, the CodeView signature and the COFF debug information header.
#include "debuginfo/debug_directory.h"

#include <algorithm>
#include <span>
#include <string>

#include "common/listing_budget.h"
#include "common/name_tables.h"
#include "common/output.h"
#include "common/pe_format.h"
#include "debuginfo/codeview.h"
#include "debuginfo/codeview_format.h"
#include "debuginfo/pdb_identity.h"
#include "common/options.h"

namespace tarsel {
namespace {

// The names of the types; without --modern only the first kClassicDebugTypes are known,
// the later ones (published since) only with it.
constexpr const char* kDebugTypeNames[] = {
    "UNKNOWN/BORLAND", "COFF",       "CODEVIEW",
    "FPO",             "MISC",       "EXCEPTION",
    "FIXUP",           "OMAP_TO_SRC", "OMAP_FROM_SRC",
    "BORLAND",         "RESERVED10", "CLSID",
    "VC_FEATURE",      "POGO",       "ILTCG",
    "MPX",             "REPRO",      "EMBEDDED_PORTABLE_PDB",
    "SPGO",            "PDBCHECKSUM", "EX_DLLCHARACTERISTICS",
};
constexpr size_t kClassicDebugTypes = 9;  // up to OMAP_FROM_SRC

// The length of the longest name of `names`.
constexpr int LongestName(std::span<const char* const> names) {
    size_t longest = 0;
    for (const char* name : names) {
        longest = std::max(longest, std::char_traits<char>::length(name));
    }
    return static_cast<int>(longest);
}

// The Type column: without --modern 15 wide and one blank before the Size column, so that
// the later names push the rest of their row to the right; with --modern as wide as the
// longest name, and two blanks before the Size column.
constexpr int kClassicTypeWidth = 15;
constexpr int kModernTypeWidth = LongestName(kDebugTypeNames);
static_assert(kClassicTypeWidth ==
              LongestName(std::span<const char* const>(kDebugTypeNames).first(kClassicDebugTypes)));
constexpr char kDashes[] = "--------------------------------";
static_assert(kModernTypeWidth < static_cast<int>(sizeof kDashes));

// The name the report shows for a type, or null for a type it does not name ("???").
const char* DebugTypeName(uint32_t type) {
    std::span<const char* const> names(kDebugTypeNames);
    return NameAt(Options.modern ? names : names.first(kClassicDebugTypes), type, nullptr);
}

constexpr uint32_t IMAGE_DEBUG_MISC_EXENAME = 1;

// The pointer that an entry of this type sets, if any.
DebugDataPointer* PointerForType(DebugDataFound& found, uint32_t type) {
    switch (type) {
        case IMAGE_DEBUG_TYPE_COFF:
            return &found.coffSymbolsHeader;
        case IMAGE_DEBUG_TYPE_CODEVIEW:
            return &found.codeView;
        case IMAGE_DEBUG_TYPE_MISC:
            return &found.misc;
        default:
            return nullptr;
    }
}

// The flags of an EX_DLLCHARACTERISTICS entry's data.
constexpr NamedValue kExDllCharacteristicNames[] = {
    {IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT, "CET_COMPAT"},
    {IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT_STRICT_MODE, "CET_COMPAT_STRICT_MODE"},
    {IMAGE_DLLCHARACTERISTICS_EX_CET_SET_CONTEXT_IP_VALIDATION_RELAXED_MODE, "CET_SET_CONTEXT_IP_VALIDATION_RELAXED_MODE"},
    {IMAGE_DLLCHARACTERISTICS_EX_CET_DYNAMIC_APIS_ALLOW_IN_PROC, "CET_DYNAMIC_APIS_ALLOW_IN_PROC"},
    {IMAGE_DLLCHARACTERISTICS_EX_CET_RESERVED_1, "CET_RESERVED_1"},
    {IMAGE_DLLCHARACTERISTICS_EX_CET_RESERVED_2, "CET_RESERVED_2"},
    {IMAGE_DLLCHARACTERISTICS_EX_FORWARD_CFI_COMPAT, "FORWARD_CFI_COMPAT"},
    {IMAGE_DLLCHARACTERISTICS_EX_HOTPATCH_COMPATIBLE, "HOTPATCH_COMPATIBLE"},
};

// The lines below an entry's row, and the truncation note among them, are indented this far.
constexpr int kEntryDataIndent = 4;

// An EX_DLLCHARACTERISTICS entry's data begins with a DWORD of flags: each set flag by name
// on a line of its own, in bit order, a bit without a name as a number. An entry too short
// for the DWORD adds nothing.
void ReportExDllCharacteristics(Report& out, const IMAGE_DEBUG_DIRECTORY& e,
                                const DebugEntryData& data) {
    if (e.SizeOfData < sizeof(le32)) return;
    const auto* flags = data.bytes.At<le32>(0);
    if (!flags) {
        out.Truncated(kEntryDataIndent);
        return;
    }
    uint32_t v = *flags;
    out.Datum("ex_dll_characteristics", Value::Flags(v, kExDllCharacteristicNames));
    ForEachSetFlagOrBitInBitOrder(kExDllCharacteristicNames, v, 8,
                                  [&out](const char* name) { out.Text("    %s\n", name); });
}

// The hash bytes of one line of the REPRO hash.
constexpr size_t kHashBytesPerLine = 32;

// A REPRO entry's data is a DWORD holding the length of the hash, then the hash: in hex,
// 32 bytes a line, as far as the entry's SizeOfData covers it. Many entries can share one
// long hash: once the listing's budget is spent, no more hashes are shown.
void ReportReproHash(Report& out, const IMAGE_DEBUG_DIRECTORY& e, const DebugEntryData& data,
                     ListingBudget& budget) {
    if (e.SizeOfData < sizeof(le32) || budget.Spent()) return;
    const auto* length = data.bytes.At<le32>(0);
    if (!length) {
        out.Truncated(kEntryDataIndent);
        return;
    }
    out.Datum("hash_length", Value::Uint(*length));
    uint64_t covered = std::min<uint64_t>(*length, e.SizeOfData - sizeof(le32));
    std::span<const uint8_t> hash = data.bytes.Bytes(sizeof(le32), covered);
    if (!budget.Spend(hash.size())) {
        out.Truncated(kEntryDataIndent);
        return;
    }
    out.Datum("hash", Value::Bytes(hash.data(), hash.size()));
    for (size_t at = 0; at < hash.size(); at += kHashBytesPerLine) {
        char digits[2 * kHashBytesPerLine + 1];
        size_t n = std::min(kHashBytesPerLine, hash.size() - at);
        for (size_t i = 0; i < n; ++i) {
            FormatTo(digits + 2 * i, sizeof digits - 2 * i, "%02X", hash[at + i]);
        }
        out.Text("    %s%s\n", at == 0 ? "Hash: " : "      ", digits);
    }
    if (hash.size() < covered) out.Truncated(kEntryDataIndent);
}

// With --modern, the data of the entries whose fields the report decodes, below their row.
void ReportEntryData(Report& out, ByteView file, const IMAGE_DEBUG_DIRECTORY& e,
                     ListingBudget& budget) {
    if (e.Type == IMAGE_DEBUG_TYPE_EX_DLLCHARACTERISTICS) {
        ReportExDllCharacteristics(out, e, EntryData(file, e));
    } else if (e.Type == IMAGE_DEBUG_TYPE_REPRO) {
        ReportReproHash(out, e, EntryData(file, e), budget);
    }
}

// The fields of the COFF debug information header, in their order in the structure.
struct CoffHeaderField {
    const char* label;
    const char* key;
    le32 IMAGE_COFF_SYMBOLS_HEADER::*member;
};

constexpr CoffHeaderField kCoffHeaderFields[] = {
    {"NumberOfSymbols:", "number_of_symbols", &IMAGE_COFF_SYMBOLS_HEADER::NumberOfSymbols},
    {"LvaToFirstSymbol:", "lva_to_first_symbol", &IMAGE_COFF_SYMBOLS_HEADER::LvaToFirstSymbol},
    {"NumberOfLinenumbers:", "number_of_linenumbers",
     &IMAGE_COFF_SYMBOLS_HEADER::NumberOfLinenumbers},
    {"LvaToFirstLinenumber:", "lva_to_first_linenumber",
     &IMAGE_COFF_SYMBOLS_HEADER::LvaToFirstLinenumber},
    {"RvaToFirstByteOfCode:", "rva_to_first_byte_of_code",
     &IMAGE_COFF_SYMBOLS_HEADER::RvaToFirstByteOfCode},
    {"RvaToLastByteOfCode:", "rva_to_last_byte_of_code",
     &IMAGE_COFF_SYMBOLS_HEADER::RvaToLastByteOfCode},
    {"RvaToFirstByteOfData:", "rva_to_first_byte_of_data",
     &IMAGE_COFF_SYMBOLS_HEADER::RvaToFirstByteOfData},
    {"RvaToLastByteOfData:", "rva_to_last_byte_of_data",
     &IMAGE_COFF_SYMBOLS_HEADER::RvaToLastByteOfData},
};

// The label column of this header: the longest label and one blank.
constexpr int kCoffHeaderLabelWidth = 22;

}  // namespace

DebugEntryData EntryData(ByteView file, const IMAGE_DEBUG_DIRECTORY& e) {
    DebugEntryData data;
    data.bytes = file.Sub(e.PointerToRawData, e.SizeOfData);
    data.cut = data.bytes.size() < e.SizeOfData;
    return data;
}

DebugDataFound PrintDebugDirectory(Report& out, ByteView file, uint64_t offset, uint32_t size) {
    return PrintDebugDirectoryEntries(out, file, offset, size / sizeof(IMAGE_DEBUG_DIRECTORY));
}

DebugDataFound PrintDebugDirectoryEntries(Report& out, ByteView file, uint64_t offset,
                                          uint64_t count) {
    DebugDataFound found;
    if (count == 0) return found;

    // The Size column starts one blank after the Type column, which with --modern holds a
    // blank of its own.
    int typeWidth = Options.modern ? kModernTypeWidth : kClassicTypeWidth;
    int typeColumn = Options.modern ? kModernTypeWidth + 1 : kClassicTypeWidth;
    out.Raw("Debug Formats in File\n");
    out.Text("  %-*s Size     Address  FilePtr  Charactr TimeDate Version\n", typeColumn, "Type");
    out.Text("  %-*.*s -------- -------- -------- -------- -------- --------\n", typeColumn,
             typeWidth, kDashes);
    auto entries = file.Span<IMAGE_DEBUG_DIRECTORY>(offset, count);
    ListingBudget budget(file);
    {
        auto list = out.List("debug_directory");
        for (const auto& e : entries) {
            auto item = out.Item();
            const char* name = DebugTypeName(e.Type);
            out.Field("type", Value::Enum(e.Type, name), "  %-*s", typeColumn,
                      name ? name : "???");
            out.Field("size_of_data", Value::Uint(e.SizeOfData), " %08X", e.SizeOfData.value());
            out.Field("address_of_raw_data", Value::Uint(e.AddressOfRawData), " %08X",
                      e.AddressOfRawData.value());
            out.Field("pointer_to_raw_data", Value::Uint(e.PointerToRawData), " %08X",
                      e.PointerToRawData.value());
            out.Field("characteristics", Value::Uint(e.Characteristics), " %08X",
                      e.Characteristics.value());
            out.Field("time_date_stamp", Value::Stamp(e.TimeDateStamp), " %08X",
                      e.TimeDateStamp.value());
            out.Field("major_version", Value::Uint(e.MajorVersion), " %u",
                      unsigned{e.MajorVersion});
            out.Field("minor_version", Value::Uint(e.MinorVersion), ".%02u\n",
                      unsigned{e.MinorVersion});
            // Data that starts outside the file is not remembered: there is nothing to dump.
            // The last entry of a type wins.
            if (DebugDataPointer* p = PointerForType(found, e.Type);
                p && e.PointerToRawData < file.size()) {
                p->set = true;
                p->offset = e.PointerToRawData;
            }
            if (Options.modern) ReportEntryData(out, file, e, budget);
        }
        if (entries.size() < count) out.Truncated();
    }
    if (Options.modern) PrintPdbIdentities(out, file, entries);
    return found;
}

void PrintMiscDebugInfo(Report& out, ByteView file, uint64_t offset) {
    auto block = out.Block("misc_debug_info");
    const auto* misc = file.At<IMAGE_DEBUG_MISC>(offset);
    if (!misc) {
        out.Truncated();
        return;
    }
    uint32_t type = misc->DataType;
    if (type != IMAGE_DEBUG_MISC_EXENAME) {
        out.Field("data_type", Value::Enum(type, nullptr),
                  "Unknown Miscellaneous Debug Information type: %u\n", type);
        return;
    }
    out.Raw("Miscellaneous Debug Information\n");
    out.Datum("data_type", Value::Enum(type, "EXENAME"));
    // The executable's name, read as narrow text whatever the Unicode flag says.
    FileString name = file.CString(offset + sizeof(IMAGE_DEBUG_MISC));
    if (name.found) out.Field("data", Value::FileText(name.view()), "  %s\n", Shown(name));
    if (!name.terminated) out.Truncated();
}

void PrintCodeViewSignature(Report& out, ByteView file, uint64_t offset) {
    auto block = out.Block("codeview");
    const auto* signature = file.At<le32>(offset);
    if (!signature) {
        out.Truncated();
        return;
    }
    uint32_t s = *signature;
    out.Field("cv_signature", Value::Uint(s), "CodeView Signature: %08X\n", s);
    if (s == kSignatureRSDS) {
        out.Raw("New format Visual Studio .NET (or later) debug information\n");
    } else if ((s & kSignatureNBMask) == kSignatureNB) {
        PrintCodeView(out, file, offset);
    } else {
        out.Text("Unhandled CodeView Information format %s\n",
                 Shown(FixedString(signature->b, sizeof signature->b)));
    }
}

void PrintCoffDebugInfoHeader(Report& out, ByteView file, uint64_t offset) {
    out.Raw("COFF Debug Info Header\n");
    auto block = out.Block("coff_debug_header");
    const auto* h = file.At<IMAGE_COFF_SYMBOLS_HEADER>(offset);
    if (!h) {
        out.Truncated();
        return;
    }
    for (const CoffHeaderField& f : kCoffHeaderFields) {
        uint32_t v = h->*f.member;
        out.Field(f.key, Value::Uint(v), "  %-*s%08X\n", kCoffHeaderLabelWidth, f.label, v);
    }
}

}  // namespace tarsel
