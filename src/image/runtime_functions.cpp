// The runtime function table (exception data): one line per entry, named from the COFF
// symbol table when the image has one. Entries are the 12-byte RUNTIME_FUNCTION, except in
// ARM-family images, whose 8-byte entries give the function's length through its unwind
// data.
#include <cstring>
#include <optional>

#include "coff/symbol_table.h"
#include "common/listing_budget.h"
#include "common/options.h"
#include "common/rva_lookup.h"
#include "image/image_tables.h"
#include "image/unwind_info.h"
#include "report/shown_text.h"

namespace tarsel {
namespace {

// The machines with 8-byte entries, and the unit in bytes in which their unwind data
// counts a function's length: 4-byte instructions for ARM64, 2-byte units for Thumb-2.
struct ArmMachine {
    uint16_t machine;
    uint32_t lengthUnit;
};
constexpr ArmMachine kArmMachines[] = {
    {IMAGE_FILE_MACHINE_ARM, 2},     {IMAGE_FILE_MACHINE_THUMB, 2},
    {IMAGE_FILE_MACHINE_ARMNT, 2},   {IMAGE_FILE_MACHINE_ARM64EC, 4},
    {IMAGE_FILE_MACHINE_ARM64X, 4},  {IMAGE_FILE_MACHINE_ARM64, 4},
};

std::optional<uint32_t> ArmLengthUnit(uint16_t machine) {
    for (const ArmMachine& m : kArmMachines) {
        if (m.machine == machine) return m.lengthUnit;
    }
    return std::nullopt;
}

constexpr uint32_t kPackedUnwindFlags = 0x3;          // bits 0-1 of the unwind word
constexpr uint32_t kPackedLengthShift = 2;            // packed: FunctionLength in bits 2-12
constexpr uint32_t kPackedLengthMask = 0x7FF;
constexpr uint32_t kXdataLengthMask = 0x3FFFF;        // .xdata: FunctionLength in bits 0-17

// The function's length in units, from its packed unwind word or from the first word of
// its .xdata record; none when that record cannot be read.
template <class W>
std::optional<uint32_t> ArmFunctionLength(uint32_t unwind, const PeImage<W>& image) {
    if (unwind & kPackedUnwindFlags) return (unwind >> kPackedLengthShift) & kPackedLengthMask;
    auto xdata = RvaToPointer(unwind, image);
    if (!xdata) return std::nullopt;
    const auto* first = image.File().template At<le32>(*xdata);
    if (!first) return std::nullopt;
    return first->value() & kXdataLengthMask;
}

// Ends a row: the name of the symbol whose Value equals the function's start, if any.
// False when the names shown have used up their budget (the row's line is ended then; the
// caller reports the truncation note).
bool FinishRow(Report& out, const SymbolTableView* symbols, uint32_t begin, SymbolCursor& symbol,
               ListingBudget& budget) {
    // The symbol's Value is compared with the RVA as stored: only a symbol whose Value
    // happens to equal it names the function. The name is the raw one.
    if (symbols && (symbols->ValuesAreSectionOffsets() ? symbols->FindSymbolByRva(begin, symbol)
                                                       : symbols->FindSymbolByValue(begin, symbol))) {
        // Many entries can begin at the value of one symbol with a long name.
        const char* raw = symbol.Name();
        const char* name = ShownCString(raw);
        if (!budget.SpendText(std::strlen(name))) {
            out.Raw("\n");
            return false;
        }
        out.Field("name", Value::FileText(raw), "  %s\n", name);
        return true;
    }
    out.Raw("\n");
    return true;
}

void PrintHeading(Report& out) {
    out.Raw("Runtime Function Table (Exception handling)\n");
    out.Raw("  Begin     End       Unwind  \n");
    out.Raw("  --------  --------  --------\n");
}

// The rows of a table of `Entry` records (a remainder of Size is ignored) as the list
// "runtime_functions": `columns` reports a row's Begin, End and Unwind, `below` what comes
// under the row's line.
template <class Entry, class W, class Columns, class Below>
void PrintRows(Report& out, const PeImage<W>& image, const SymbolTableView* symbols,
               uint64_t offset, uint32_t size, Columns&& columns, Below&& below) {
    uint32_t count = size / sizeof(Entry);
    PrintHeading(out);
    auto entries = image.File().template Span<Entry>(offset, count);
    SymbolCursor symbol;  // one cursor for every lookup
    ListingBudget budget(image.File());
    bool complete = entries.size() == count;
    {
        auto list = out.List("runtime_functions");
        for (const Entry& f : entries) {
            auto item = out.Item();
            columns(f);
            if (!FinishRow(out, symbols, f.BeginAddress, symbol, budget)) {
                complete = false;
                break;
            }
            below(f);
        }
    }
    if (!complete) out.Truncated();
}

}  // namespace

template <class W>
void PrintRuntimeFunctions(Report& out, const PeImage<W>& image, const SymbolTableView* symbols) {
    DataDirectoryEntry dir = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_EXCEPTION);
    if (dir.VirtualAddress == 0) return;
    std::optional<uint32_t> armUnit = ArmLengthUnit(image.FileHeader().Machine);
    uint32_t entrySize =
        armUnit ? sizeof(IMAGE_ARM_RUNTIME_FUNCTION_ENTRY) : sizeof(RUNTIME_FUNCTION);
    if (dir.Size / entrySize == 0) return;  // no whole entry: no block
    auto offset = RvaToPointer(dir.VirtualAddress, image);
    if (!offset) return;
    if (armUnit) {
        uint32_t unit = *armUnit;
        PrintRows<IMAGE_ARM_RUNTIME_FUNCTION_ENTRY>(
            out, image, symbols, *offset, dir.Size,
            [&](const IMAGE_ARM_RUNTIME_FUNCTION_ENTRY& f) {
                uint32_t begin = f.BeginAddress;
                uint32_t unwind = f.UnwindData;
                out.Datum("begin_address", Value::Uint(begin));
                // End = start + length; an .xdata record that cannot be read leaves it unknown.
                if (auto length = ArmFunctionLength(unwind, image)) {
                    uint32_t endAddress = begin + *length * unit;
                    out.Datum("end_address", Value::Uint(endAddress));
                    out.Datum("unwind_data", Value::Uint(unwind));
                    out.Text("  %08X  %08X  %08X", begin, endAddress, unwind);
                } else {
                    out.Datum("end_address", Value::None());
                    out.Datum("unwind_data", Value::Uint(unwind));
                    out.Text("  %08X  %8s  %08X", begin, "?", unwind);
                }
            },
            [&](const IMAGE_ARM_RUNTIME_FUNCTION_ENTRY& f) {
                if (Options.modern) PrintArmUnwindKind(out, f.UnwindData);
            });
        return;
    }
    // The same 12-byte layout for both widths.
    bool unwindSummaries =
        Options.modern && image.FileHeader().Machine == IMAGE_FILE_MACHINE_AMD64;
    PrintRows<RUNTIME_FUNCTION>(
        out, image, symbols, *offset, dir.Size,
        [&](const RUNTIME_FUNCTION& f) {
            uint32_t begin = f.BeginAddress;
            uint32_t endAddress = f.EndAddress;
            uint32_t unwind = f.UnwindInfoAddress;
            out.Datum("begin_address", Value::Uint(begin));
            out.Datum("end_address", Value::Uint(endAddress));
            out.Datum("unwind_info_address", Value::Uint(unwind));
            out.Text("  %08X  %08X  %08X", begin, endAddress, unwind);
        },
        [&](const RUNTIME_FUNCTION& f) {
            if (unwindSummaries) PrintX64UnwindInfo(out, image, f.UnwindInfoAddress);
        });
}

#define INSTANTIATE(W) template void PrintRuntimeFunctions<W>(Report&, const PeImage<W>&, \
                                                        const SymbolTableView*);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
