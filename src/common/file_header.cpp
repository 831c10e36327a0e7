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
    PrintText("File Header\n");
    PrintLabelLine("Machine:", "%04X (%s)\n", h.Machine.value(), ShownMachineName(h.Machine));
    PrintLabelLine("Number of Sections:", "%04X\n", h.NumberOfSections.value());
    PrintLabelLine("TimeDateStamp:", "%08X -> %.24s\n", h.TimeDateStamp.value(),
                   StampText(h.TimeDateStamp));
    PrintLabelLine("PointerToSymbolTable:", "%08X\n", h.PointerToSymbolTable.value());
    PrintLabelLine("NumberOfSymbols:", "%08X\n", h.NumberOfSymbols.value());
    PrintLabelLine("SizeOfOptionalHeader:", "%04X\n", h.SizeOfOptionalHeader.value());
    PrintLabelLine("Characteristics:", "%04X\n", h.Characteristics.value());
    auto line = [](const char* name) { Print("    %s\n", name); };
    if (Options.modern) {
        ForEachSetFlagOrBit(kModernFileCharacteristics, h.Characteristics, 4, line);
    } else {
        ForEachSetFlag(kFileCharacteristics, h.Characteristics, line);
    }
}

const IMAGE_FILE_HEADER* PrintLeadingFileHeader(Report& out, ByteView file) {
    const auto* fh = file.At<IMAGE_FILE_HEADER>(0);
    if (!fh) {
        PrintText("File Header\n");
        PrintTruncated();
        return nullptr;
    }
    PrintFileHeader(LegacyReport(), *fh);
    PrintText("\n");
    return fh;
}

}  // namespace tarsel
