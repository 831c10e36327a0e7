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

bool PrintImportMember(Report& out, ByteView member, ListingBudget& budget) {
    PrintText("Import Header\n");
    const auto* h = member.At<IMPORT_OBJECT_HEADER>(0);
    if (!h) {
        PrintTruncated();
        PrintText("\n");
        return true;
    }
    uint16_t type = h->TypeInfo & 0x3;
    uint16_t nameType = (h->TypeInfo >> 2) & 0x7;
    PrintLabelLine("Version:", "%04X\n", h->Version.value());
    PrintLabelLine("Machine:", "%04X (%s)\n", h->Machine.value(), ShownMachineName(h->Machine));
    PrintLabelLine("TimeDateStamp:", "%08X -> %.24s\n", h->TimeDateStamp.value(),
                   StampText(h->TimeDateStamp));
    PrintLabelLine("SizeOfData:", "%08X\n", h->SizeOfData.value());
    PrintLabelLine(nameType == IMPORT_OBJECT_ORDINAL ? "Ordinal:" : "Hint:", "%04X\n",
                   h->OrdinalOrHint.value());
    PrintLabelLine("Type:", "%u (%s)\n", unsigned{type}, NameAt(kImportTypeNames, type, "???"));
    PrintLabelLine("Name type:", "%u (%s)\n", unsigned{nameType},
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
    PrintLabelLine("Symbol name:", "%s\n", shownSymbol);
    FileString dll = symbol.terminated ? names.CString(symbol.length + 1) : FileString{};
    PrintLabelLine("DLL name:", "%s\n", dll.found ? Shown(dll) : kNullText);
    if (nameType == IMPORT_OBJECT_NAME_EXPORTAS) {
        FileString exportName =
            dll.terminated ? names.CString(symbol.length + 1 + dll.length + 1) : FileString{};
        const char* shownExport = ShownSymbolName(exportName);
        if (!budget.SpendText(std::strlen(shownExport))) {
            PrintTruncated();
            PrintText("\n");
            return false;
        }
        PrintLabelLine("Export name:", "%s\n", shownExport);
    }
    if (member.size() < sizeof(IMPORT_OBJECT_HEADER) + uint64_t{h->SizeOfData}) PrintTruncated();
    PrintText("\n");
    return true;
}

}  // namespace tarsel
