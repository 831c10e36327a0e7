// A short import member (an import library's member that stands for one imported symbol),
// shown with --modern, inside an archive or as a file of its own.
#include <cstring>

#include "coff/object_file.h"
#include "coff/symbol_table.h"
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

// Returns false only when a name no longer fits the budget, which ends the archive walk. A cut
// header or cut names give true, so the members after this one are still shown.
bool PrintImportMember(Report& out, ByteView member, ListingBudget& budget) {
    auto block = out.Block("import_header");
    out.Raw("Import Header\n");
    const auto* h = member.At<IMPORT_OBJECT_HEADER>(0);
    if (!h) {
        out.Truncated();
        out.Raw("\n");
        return true;
    }
    uint16_t type = h->TypeInfo & 0x3;
    uint16_t nameType = (h->TypeInfo >> 2) & 0x7;
    const char* machineName = ShownMachineName(h->Machine);
    const char* typeName = NameAt(kImportTypeNames, type, nullptr);
    const char* nameTypeName = NameAt(kImportNameTypeNames, nameType, nullptr);
    out.LabelField("version", Value::Uint(h->Version), "Version:", "%04X\n", h->Version.value());
    out.LabelField("machine", Value::Enum(h->Machine, machineName), "Machine:", "%04X (%s)\n",
                   h->Machine.value(), machineName);
    out.LabelField("time_date_stamp", Value::Stamp(h->TimeDateStamp), "TimeDateStamp:",
                   "%08X -> %.24s\n", h->TimeDateStamp.value(), StampText(h->TimeDateStamp));
    out.LabelField("size_of_data", Value::Uint(h->SizeOfData), "SizeOfData:", "%08X\n",
                   h->SizeOfData.value());
    // One 16-bit field serves both meanings, and the name type decides which label it gets.
    if (nameType == IMPORT_OBJECT_ORDINAL) {
        out.LabelField("ordinal", Value::Uint(h->OrdinalOrHint), "Ordinal:", "%04X\n",
                       h->OrdinalOrHint.value());
    } else {
        out.LabelField("hint", Value::Uint(h->OrdinalOrHint), "Hint:", "%04X\n",
                       h->OrdinalOrHint.value());
    }
    out.LabelField("type", Value::Enum(type, typeName), "Type:", "%u (%s)\n", unsigned{type},
                   typeName ? typeName : "???");
    out.LabelField("name_type", Value::Enum(nameType, nameTypeName), "Name type:", "%u (%s)\n",
                   unsigned{nameType}, nameTypeName ? nameTypeName : "???");

    // The names lie in the SizeOfData bytes after the header (as far as the member goes).
    ByteView names = member.Sub(sizeof(IMPORT_OBJECT_HEADER), h->SizeOfData);
    // The strings follow one another, each ended by a NUL. For "foo", "bar.dll" and an export
    // name, the symbol starts at 0, the DLL name at 3 + 1 = 4 and the export name at 4 + 7 + 1 =
    // 12.
    FileString symbol = names.CString(0);
    // A short mangled name can demangle to a long text; an archive's members share one
    // budget for the names they show.
    PresentedName shownSymbol = PresentName(symbol);
    // The charge is the length of the text as shown, not as stored, and is made before any of it
    // is printed.
    if (!budget.SpendText(std::strlen(shownSymbol.shown))) {
        out.Truncated();
        out.Raw("\n");
        return false;
    }
    {
        // The inner scope ends this block before the DLL name, which belongs to the import header
        // and not to the symbol.
        auto b = out.Block("symbol");
        ReportNameData(out, shownSymbol);
        out.LabelText("Symbol name:", "%s\n", shownSymbol.shown);
    }
    // Without a NUL after the symbol there is no place where the DLL name could start, so it is
    // reported as absent.
    FileString dll = symbol.terminated ? names.CString(symbol.length + 1) : FileString{};
    out.LabelField("dll_name", dll.found ? Value::FileText(dll.view()) : Value::None(),
                   "DLL name:", "%s\n", dll.found ? Shown(dll) : kNullText);
    if (nameType == IMPORT_OBJECT_NAME_EXPORTAS) {
        // Found only when both earlier strings are terminated, since its offset is built from
        // their lengths.
        FileString exportName =
            dll.terminated ? names.CString(symbol.length + 1 + dll.length + 1) : FileString{};
        PresentedName shownExport = PresentName(exportName);
        if (!budget.SpendText(std::strlen(shownExport.shown))) {
            out.Truncated();
            out.Raw("\n");
            return false;
        }
        auto b = out.Block("export");
        ReportNameData(out, shownExport);
        out.LabelText("Export name:", "%s\n", shownExport.shown);
    }
    // Tested last, so that whatever names are present are shown before the note. A 50-byte member
    // with SizeOfData 40 needs 20 + 40 = 60 bytes and gets it. The sum is made in 64 bits because
    // a SizeOfData of 0xFFFFFFFF would wrap to 19 in 32 bits and hide the cut.
    if (member.size() < sizeof(IMPORT_OBJECT_HEADER) + uint64_t{h->SizeOfData}) out.Truncated();
    out.Raw("\n");
    return true;
}

}  // namespace tarsel
