// Prints the COFF file header with its machine name and characteristics flags.
#include "common/file_header.h"

#include "common/machine_types.h"
#include "common/name_tables.h"
#include "common/output.h"
#include "common/time_text.h"
#include "common/options.h"

namespace tarsel {
namespace {

// The names that the default report shows. A type missing here prints as "unknown" without
// --modern. Spellings can differ from the published table: IMAGE_FILE_MACHINE_AMD64 is "x64" here
// and "AMD64" there.
constexpr NamedValue kMachineNames[] = {
    {IMAGE_FILE_MACHINE_I386, "i386"},     {IMAGE_FILE_MACHINE_R3000BE, "R3000 big endian"},
    {IMAGE_FILE_MACHINE_R3000, "R3000"},   {IMAGE_FILE_MACHINE_R4000, "R4000"},
    {IMAGE_FILE_MACHINE_R10000, "R10000"}, {IMAGE_FILE_MACHINE_ALPHA, "Alpha"},
    {IMAGE_FILE_MACHINE_ARM, "ARM"},       {IMAGE_FILE_MACHINE_POWERPC, "PowerPC"},
    {IMAGE_FILE_MACHINE_IA64, "IA64"},     {IMAGE_FILE_MACHINE_AMD64, "x64"},
    {IMAGE_FILE_MACHINE_ARM64, "ARM64"},
};

// Every bit the published format names; 0x0040 is reserved. The default report names
// the bits of the classic table only: LARGE_ADDRESS_AWARE is a --modern addition there,
// and the default report prints nothing for it (nor for 0x0040).
constexpr NamedValue kFileCharacteristics[] = {
    {IMAGE_FILE_RELOCS_STRIPPED, "RELOCS_STRIPPED"},
    {IMAGE_FILE_EXECUTABLE_IMAGE, "EXECUTABLE_IMAGE"},
    {IMAGE_FILE_LINE_NUMS_STRIPPED, "LINE_NUMS_STRIPPED"},
    {IMAGE_FILE_LOCAL_SYMS_STRIPPED, "LOCAL_SYMS_STRIPPED"},
    {IMAGE_FILE_AGGRESIVE_WS_TRIM, "AGGRESIVE_WS_TRIM"},
    {IMAGE_FILE_LARGE_ADDRESS_AWARE, "LARGE_ADDRESS_AWARE"},
    {IMAGE_FILE_BYTES_REVERSED_LO, "BYTES_REVERSED_LO"},
    {IMAGE_FILE_32BIT_MACHINE, "32BIT_MACHINE"},
    {IMAGE_FILE_DEBUG_STRIPPED, "DEBUG_STRIPPED"},
    {IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP, "REMOVABLE_RUN_FROM_SWAP"},
    {IMAGE_FILE_NET_RUN_FROM_SWAP, "NET_RUN_FROM_SWAP"},
    {IMAGE_FILE_SYSTEM, "SYSTEM"},
    {IMAGE_FILE_DLL, "DLL"},
    {IMAGE_FILE_UP_SYSTEM_ONLY, "UP_SYSTEM_ONLY"},
    {IMAGE_FILE_BYTES_REVERSED_HI, "BYTES_REVERSED_HI"},
};
// Masks only the names listed under the characteristics line. The hexadecimal value on that line
// keeps the bit.
constexpr uint32_t kModernFileCharacteristics = IMAGE_FILE_LARGE_ADDRESS_AWARE;

}  // namespace

const char* MachineName(uint16_t machine) { return NameOf(kMachineNames, machine, "unknown"); }

// Passes null as the first lookup's fallback, so that a missing entry can be told from a found
// one; with "unknown" there, the published table would not be consulted. AMD64 stops at the first
// table as "x64", while ARMNT falls through to the second.
const char* ModernMachineName(uint16_t machine) {
    // The classic name where there is one, so that a report read for "(x64)" still finds it.
    if (const char* name = NameOf(kMachineNames, machine, nullptr)) return name;
    return NameOf(PublishedMachineTypes(), machine, "unknown");
}

const char* ShownMachineName(uint16_t machine) {
    return Options.modern ? ModernMachineName(machine) : MachineName(machine);
}

// Machine and Characteristics are copied into plain integers once, because each is used several
// times. The other fields go through value() where they are formatted, which hands over an integer
// instead of the field's wrapper type.
void PrintFileHeader(Report& out, const IMAGE_FILE_HEADER& h) {
    out.Text("File Header\n");
    auto block = out.Block("file_header");
    uint16_t machine = h.Machine;
    const char* machineName = ShownMachineName(machine);
    out.LabelField("machine", Value::Enum(machine, machineName), "Machine:", "%04X (%s)\n",
                   machine, machineName);
    out.LabelField("number_of_sections", Value::Uint(h.NumberOfSections), "Number of Sections:",
                   "%04X\n", h.NumberOfSections.value());
    // The precision stops the text after 24 characters, which is the length of a ctime-style date
    // without its newline.
    out.LabelField("time_date_stamp", Value::Stamp(h.TimeDateStamp), "TimeDateStamp:",
                   "%08X -> %.24s\n", h.TimeDateStamp.value(), StampText(h.TimeDateStamp));
    out.LabelField("pointer_to_symbol_table", Value::Uint(h.PointerToSymbolTable),
                   "PointerToSymbolTable:", "%08X\n", h.PointerToSymbolTable.value());
    out.LabelField("number_of_symbols", Value::Uint(h.NumberOfSymbols), "NumberOfSymbols:",
                   "%08X\n", h.NumberOfSymbols.value());
    out.LabelField("size_of_optional_header", Value::Uint(h.SizeOfOptionalHeader),
                   "SizeOfOptionalHeader:", "%04X\n", h.SizeOfOptionalHeader.value());
    uint16_t flags = h.Characteristics;
    // Gets the unmasked flags and the full table in both modes, unlike the printed names below,
    // which leave out LARGE_ADDRESS_AWARE by default.
    out.LabelField("characteristics", Value::Flags(flags, kFileCharacteristics),
                   "Characteristics:", "%04X\n", flags);
    auto line = [&out](const char* name) { out.Text("    %s\n", name); };
    if (Options.modern) {
        ForEachSetFlagOrBit(kFileCharacteristics, flags, 4, line);
    } else {
        // Flags of 0x0122 become 0x0102 here, so EXECUTABLE_IMAGE and 32BIT_MACHINE are listed and
        // LARGE_ADDRESS_AWARE (0x0020) is not.
        ForEachSetFlag(kFileCharacteristics, flags & ~kModernFileCharacteristics, line);
    }
}

// The header is read in place: the returned pointer refers to the file's own bytes and must not be
// used after the view's memory is released. At gives null unless all 20 bytes of the header fit,
// so a 19-byte file takes the truncated path.
const IMAGE_FILE_HEADER* PrintLeadingFileHeader(Report& out, ByteView file) {
    const auto* fh = file.At<IMAGE_FILE_HEADER>(0);
    if (!fh) {
        out.Text("File Header\n");
        // Opens the same block as the normal path, so that the truncation note is issued while
        // "file_header" is in scope.
        auto block = out.Block("file_header");
        out.Truncated();
        return nullptr;
    }
    PrintFileHeader(out, *fh);
    out.Text("\n");
    return fh;
}

}  // namespace tarsel
