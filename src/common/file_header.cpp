// Prints the COFF file header with its machine name and characteristics flags.
#include "common/file_header.h"

#include "common/machine_types.h"
#include "common/name_tables.h"
#include "common/output.h"
#include "common/time_text.h"
#include "common/options.h"

namespace tarsel {
namespace {

constexpr NamedValue kMachineNames[] = {
    {0x014C, "i386"},    {0x0160, "R3000 big endian"}, {0x0162, "R3000"}, {0x0166, "R4000"},
    {0x0168, "R10000"},  {0x0184, "Alpha"},            {0x01C0, "ARM"},   {0x01F0, "PowerPC"},
    {0x0200, "IA64"},    {0x8664, "x64"},              {0xAA64, "ARM64"},
};

// 0x0020 (large address aware) and 0x0040 have no entry and print nothing.
constexpr NamedValue kFileCharacteristics[] = {
    {0x0001, "RELOCS_STRIPPED"},
    {0x0002, "EXECUTABLE_IMAGE"},
    {0x0004, "LINE_NUMS_STRIPPED"},
    {0x0008, "LOCAL_SYMS_STRIPPED"},
    {0x0010, "AGGRESIVE_WS_TRIM"},
    {0x0080, "BYTES_REVERSED_LO"},
    {0x0100, "32BIT_MACHINE"},
    {0x0200, "DEBUG_STRIPPED"},
    {0x0400, "REMOVABLE_RUN_FROM_SWAP"},
    {0x0800, "NET_RUN_FROM_SWAP"},
    {0x1000, "SYSTEM"},
    {0x2000, "DLL"},
    {0x4000, "UP_SYSTEM_ONLY"},
    {0x8000, "BYTES_REVERSED_HI"},
};

// With --modern: every bit the published format names. 0x0040 is reserved and shows as a
// number when set.
constexpr NamedValue kModernFileCharacteristics[] = {
    {0x0001, "RELOCS_STRIPPED"},
    {0x0002, "EXECUTABLE_IMAGE"},
    {0x0004, "LINE_NUMS_STRIPPED"},
    {0x0008, "LOCAL_SYMS_STRIPPED"},
    {0x0010, "AGGRESIVE_WS_TRIM"},
    {0x0020, "LARGE_ADDRESS_AWARE"},
    {0x0080, "BYTES_REVERSED_LO"},
    {0x0100, "32BIT_MACHINE"},
    {0x0200, "DEBUG_STRIPPED"},
    {0x0400, "REMOVABLE_RUN_FROM_SWAP"},
    {0x0800, "NET_RUN_FROM_SWAP"},
    {0x1000, "SYSTEM"},
    {0x2000, "DLL"},
    {0x4000, "UP_SYSTEM_ONLY"},
    {0x8000, "BYTES_REVERSED_HI"},
};

}  // namespace

const char* MachineName(uint16_t machine) { return NameOf(kMachineNames, machine, "unknown"); }

const char* ModernMachineName(uint16_t machine) {
    // The classic name where there is one, so that a report read for "(x64)" still finds it.
    if (const char* name = NameOf(kMachineNames, machine, nullptr)) return name;
    return NameOf(PublishedMachineTypes(), machine, "unknown");
}

const char* ShownMachineName(uint16_t machine) {
    return Options.modern ? ModernMachineName(machine) : MachineName(machine);
}

void PrintFileHeader(Report& out, const IMAGE_FILE_HEADER& h) {
    out.Text("File Header\n");
    auto block = out.Block("file_header");
    uint16_t machine = h.Machine;
    const char* machineName = ShownMachineName(machine);
    out.LabelField("machine", Value::Enum(machine, machineName), "Machine:", "%04X (%s)\n",
                   machine, machineName);
    out.LabelField("number_of_sections", Value::Uint(h.NumberOfSections), "Number of Sections:",
                   "%04X\n", h.NumberOfSections.value());
    out.LabelField("time_date_stamp", Value::Stamp(h.TimeDateStamp), "TimeDateStamp:",
                   "%08X -> %.24s\n", h.TimeDateStamp.value(), StampText(h.TimeDateStamp));
    out.LabelField("pointer_to_symbol_table", Value::Uint(h.PointerToSymbolTable),
                   "PointerToSymbolTable:", "%08X\n", h.PointerToSymbolTable.value());
    out.LabelField("number_of_symbols", Value::Uint(h.NumberOfSymbols), "NumberOfSymbols:",
                   "%08X\n", h.NumberOfSymbols.value());
    out.LabelField("size_of_optional_header", Value::Uint(h.SizeOfOptionalHeader),
                   "SizeOfOptionalHeader:", "%04X\n", h.SizeOfOptionalHeader.value());
    std::span<const NamedValue> flagNames =
        Options.modern ? std::span<const NamedValue>(kModernFileCharacteristics)
                       : std::span<const NamedValue>(kFileCharacteristics);
    out.LabelField("characteristics", Value::Flags(h.Characteristics, flagNames),
                   "Characteristics:", "%04X\n", h.Characteristics.value());
    auto line = [&out](const char* name) { out.Text("    %s\n", name); };
    if (Options.modern) {
        ForEachSetFlagOrBit(flagNames, h.Characteristics, 4, line);
    } else {
        ForEachSetFlag(flagNames, h.Characteristics, line);
    }
}

const IMAGE_FILE_HEADER* PrintLeadingFileHeader(Report& out, ByteView file) {
    const auto* fh = file.At<IMAGE_FILE_HEADER>(0);
    if (!fh) {
        out.Text("File Header\n");
        auto block = out.Block("file_header");
        out.Truncated();
        return nullptr;
    }
    PrintFileHeader(out, *fh);
    out.Text("\n");
    return fh;
}

}  // namespace tarsel
