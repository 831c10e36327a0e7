// A short import member (an import library's member that stands for one imported symbol),
// shown with --modern, inside an archive or as a file of its own.
#include <cstring>

#include "coff/object_file.h"
#include "coff/object_formats.h"
#include "common/file_header.h"
#include "common/name_tables.h"
#include "common/output.h"
#include "common/time_text.h"
#include "names/symbol_names.h"

namespace tarsel {
namespace {

// IMPORT_OBJECT_CODE, _DATA, _CONST.
constexpr const char* kImportTypeNames[] = {"CODE", "DATA", "CONST"};
// IMPORT_OBJECT_ORDINAL, _NAME, _NAME_NO_PREFIX, _NAME_UNDECORATE, _NAME_EXPORTAS.
constexpr const char* kImportNameTypeNames[] = {"ORDINAL", "NAME", "NAME_NO_PREFIX",
                                                "NAME_UNDECORATE", "NAME_EXPORTAS"};

}  // namespace

bool PrintImportMember(ByteView member, ListingBudget& budget) {
    PrintText("Import Header\n");
    const auto* h = member.At<IMPORT_OBJECT_HEADER>(0);
    if (!h) {
        PrintTruncated();
        PrintText("\n");
        return true;
    }
    uint16_t type = h->TypeInfo & 0x3;
    uint16_t nameType = (h->TypeInfo >> 2) & 0x7;
    Print("  %-*s%04X\n", kLabelWidth, "Version:", h->Version.value());
    Print("  %-*s%04X (%s)\n", kLabelWidth, "Machine:", h->Machine.value(),
          ShownMachineName(h->Machine));
    Print("  %-*s%08X -> %.24s\n", kLabelWidth, "TimeDateStamp:", h->TimeDateStamp.value(),
          StampText(h->TimeDateStamp));
    Print("  %-*s%08X\n", kLabelWidth, "SizeOfData:", h->SizeOfData.value());
    Print("  %-*s%04X\n", kLabelWidth,
          nameType == IMPORT_OBJECT_ORDINAL ? "Ordinal:" : "Hint:", h->OrdinalOrHint.value());
    Print("  %-*s%u (%s)\n", kLabelWidth, "Type:", unsigned{type},
          NameAt(kImportTypeNames, type, "???"));
    Print("  %-*s%u (%s)\n", kLabelWidth, "Name type:", unsigned{nameType},
          NameAt(kImportNameTypeNames, nameType, "???"));

    // The names lie in the SizeOfData bytes after the header (as far as the member goes).
    ByteView names = member.Sub(sizeof(IMPORT_OBJECT_HEADER), h->SizeOfData);
    FileString symbol = names.CString(0);
    // A short mangled name can demangle to a long text; an archive's members share one
    // budget for the names they show.
    const char* shownSymbol = ShownSymbolName(symbol);
    if (!budget.SpendText(std::strlen(shownSymbol))) {
        PrintTruncated();
        PrintText("\n");
        return false;
    }
    Print("  %-*s%s\n", kLabelWidth, "Symbol name:", shownSymbol);
    FileString dll = symbol.terminated ? names.CString(symbol.length + 1) : FileString{};
    Print("  %-*s%s\n", kLabelWidth, "DLL name:", dll.found ? Shown(dll) : kNullText);
    if (nameType == IMPORT_OBJECT_NAME_EXPORTAS) {
        FileString exportName =
            dll.terminated ? names.CString(symbol.length + 1 + dll.length + 1) : FileString{};
        const char* shownExport = ShownSymbolName(exportName);
        if (!budget.SpendText(std::strlen(shownExport))) {
            PrintTruncated();
            PrintText("\n");
            return false;
        }
        Print("  %-*s%s\n", kLabelWidth, "Export name:", shownExport);
    }
    if (member.size() < sizeof(IMPORT_OBJECT_HEADER) + uint64_t{h->SizeOfData}) PrintTruncated();
    PrintText("\n");
    return true;
}

}  // namespace tarsel
