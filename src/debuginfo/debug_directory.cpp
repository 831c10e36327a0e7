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

const char* DebugTypeName(uint32_t type) {
    std::span<const char* const> names(kDebugTypeNames);
    return NameAt(Options.modern ? names : names.first(kClassicDebugTypes), type, "???");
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

}  // namespace

DebugDataFound PrintDebugDirectory(Report& out, ByteView file, uint64_t offset, uint32_t size) {
    return PrintDebugDirectoryEntries(out, file, offset, size / sizeof(IMAGE_DEBUG_DIRECTORY));
}

DebugDataFound PrintDebugDirectoryEntries(Report& out, ByteView file, uint64_t offset,
                                          uint64_t count) {
    DebugDataFound found;
    if (count == 0) return found;

    PrintText(
        "Debug Formats in File\n"
        "  Type            Size     Address  FilePtr  Charactr TimeDate Version\n"
        "  --------------- -------- -------- -------- -------- -------- --------\n");
    auto entries = file.Span<IMAGE_DEBUG_DIRECTORY>(offset, count);
    for (const auto& e : entries) {
        Print("  %-15s %08X %08X %08X %08X %08X %u.%02u\n", DebugTypeName(e.Type),
              e.SizeOfData.value(), e.AddressOfRawData.value(), e.PointerToRawData.value(),
              e.Characteristics.value(), e.TimeDateStamp.value(), unsigned{e.MajorVersion},
              unsigned{e.MinorVersion});
        // Data that starts outside the file is not remembered: there is nothing to dump.
        // The last entry of a type wins.
        if (DebugDataPointer* p = PointerForType(found, e.Type);
            p && e.PointerToRawData < file.size()) {
            p->set = true;
            p->offset = e.PointerToRawData;
        }
    }
    if (entries.size() < count) PrintTruncated();
    if (Options.modern) PrintPdbIdentities(out, file, entries);
    return found;
}

void PrintMiscDebugInfo(Report& out, ByteView file, uint64_t offset) {
    const auto* misc = file.At<IMAGE_DEBUG_MISC>(offset);
    if (!misc) {
        PrintTruncated();
        return;
    }
    if (misc->DataType != IMAGE_DEBUG_MISC_EXENAME) {
        Print("Unknown Miscellaneous Debug Information type: %u\n", misc->DataType.value());
        return;
    }
    PrintText("Miscellaneous Debug Information\n");
    // The executable's name, read as narrow text whatever the Unicode flag says.
    FileString name = file.CString(offset + sizeof(IMAGE_DEBUG_MISC));
    if (name.found) Print("  %s\n", Shown(name));
    if (!name.terminated) PrintTruncated();
}

void PrintCodeViewSignature(Report& out, ByteView file, uint64_t offset) {
    const auto* signature = file.At<le32>(offset);
    if (!signature) {
        PrintTruncated();
        return;
    }
    uint32_t s = *signature;
    Print("CodeView Signature: %08X\n", s);
    if (s == kSignatureRSDS) {
        PrintText("New format Visual Studio .NET (or later) debug information\n");
    } else if ((s & kSignatureNBMask) == kSignatureNB) {
        PrintCodeView(LegacyReport(), file, offset);
    } else {
        Print("Unhandled CodeView Information format %s\n",
              Shown(FixedString(signature->b, sizeof signature->b)));
    }
}

void PrintCoffDebugInfoHeader(Report& out, ByteView file, uint64_t offset) {
    PrintText("COFF Debug Info Header\n");
    const auto* h = file.At<IMAGE_COFF_SYMBOLS_HEADER>(offset);
    if (!h) {
        PrintTruncated();
        return;
    }
    Print("  NumberOfSymbols:      %08X\n", h->NumberOfSymbols.value());
    Print("  LvaToFirstSymbol:     %08X\n", h->LvaToFirstSymbol.value());
    Print("  NumberOfLinenumbers:  %08X\n", h->NumberOfLinenumbers.value());
    Print("  LvaToFirstLinenumber: %08X\n", h->LvaToFirstLinenumber.value());
    Print("  RvaToFirstByteOfCode: %08X\n", h->RvaToFirstByteOfCode.value());
    Print("  RvaToLastByteOfCode:  %08X\n", h->RvaToLastByteOfCode.value());
    Print("  RvaToFirstByteOfData: %08X\n", h->RvaToFirstByteOfData.value());
    Print("  RvaToLastByteOfData:  %08X\n", h->RvaToLastByteOfData.value());
}

}  // namespace tarsel
