// The debug directory table, the debug data pointers it fills, and the dumps of the
// miscellaneous record, the CodeView signature and the COFF debug information header.
#include "debuginfo/debug_directory.h"

#include <span>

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
// the later ones (published since) only with it. Names longer than the column push the
// rest of their row to the right.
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

DebugDataFound PrintDebugDirectory(Report& out, ByteView file, uint64_t offset, uint32_t size) {
    return PrintDebugDirectoryEntries(out, file, offset, size / sizeof(IMAGE_DEBUG_DIRECTORY));
}

DebugDataFound PrintDebugDirectoryEntries(Report& out, ByteView file, uint64_t offset,
                                          uint64_t count) {
    DebugDataFound found;
    if (count == 0) return found;

    out.Raw(
        "Debug Formats in File\n"
        "  Type            Size     Address  FilePtr  Charactr TimeDate Version\n"
        "  --------------- -------- -------- -------- -------- -------- --------\n");
    auto entries = file.Span<IMAGE_DEBUG_DIRECTORY>(offset, count);
    {
        auto list = out.List("debug_directory");
        for (const auto& e : entries) {
            auto item = out.Item();
            const char* name = DebugTypeName(e.Type);
            out.Field("type", Value::Enum(e.Type, name), "  %-15s", name ? name : "???");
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
