// The runtime function table (exception data): one line per 12-byte RUNTIME_FUNCTION entry,
// named from the COFF symbol table when the image has one.
#include <cstring>

#include "coff/symbol_table.h"
#include "common/listing_budget.h"
#include "common/output.h"
#include "common/rva_lookup.h"
#include "image/image_tables.h"

namespace tarsel {

template <class W>
void PrintRuntimeFunctions(const PeImage<W>& image) {
    DataDirectoryEntry dir = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_EXCEPTION);
    if (dir.VirtualAddress == 0) return;
    // The same 12-byte layout for every machine and both widths; a remainder is ignored.
    uint32_t count = dir.Size / sizeof(RUNTIME_FUNCTION);
    if (count == 0) return;
    auto offset = RvaToPointer(dir.VirtualAddress, image);
    if (!offset) return;

    PrintText("Runtime Function Table (Exception handling)\n");
    PrintText("  Begin     End       Unwind  \n");
    PrintText("  --------  --------  --------\n");
    auto entries = image.File().template Span<RUNTIME_FUNCTION>(*offset, count);
    SymbolCursor symbol;  // one cursor for every lookup
    ListingBudget budget(image.File());
    for (const RUNTIME_FUNCTION& f : entries) {
        uint32_t begin = f.BeginAddress;
        Print("  %08X  %08X  %08X", begin, uint32_t{f.EndAddress}, uint32_t{f.UnwindInfoAddress});
        // The symbol's Value is compared with the RVA as stored: only a symbol whose
        // Value happens to equal it names the function. The name is the raw one.
        if (fileSymbolTable) {
            if (fileSymbolTable->FindSymbolByValue(begin, symbol)) {
                // Many entries can begin at the value of one symbol with a long name.
                const char* name = ShownCString(symbol.Name());
                if (!budget.SpendText(std::strlen(name))) {
                    PrintText("\n");
                    PrintTruncated();
                    return;
                }
                Print("  %s", name);
            }
        }
        PrintText("\n");
    }
    if (entries.size() < count) PrintTruncated();
}

#define INSTANTIATE(W) template void PrintRuntimeFunctions<W>(const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
