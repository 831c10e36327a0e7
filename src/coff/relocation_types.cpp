// Names of relocation types: classic tables for i386 and IA64; with --modern also x64, ARM64
// and ARM (the published names without the IMAGE_REL_<machine>_ prefix).
#include "coff/object_file.h"
#include "common/name_tables.h"
#include "common/output.h"
#include "common/pe_format.h"
#include "common/options.h"

namespace tarsel {
namespace {

// Searched in this order; the first match wins.
constexpr NamedValue kI386Relocations[] = {
    {0x0000, "ABSOLUTE"}, {0x0001, "DIR16"},    {0x0002, "REL16"},   {0x0006, "DIR32"},
    {0x0007, "DIR32NB"},  {0x0009, "SEG12"},    {0x000A, "SECTION"}, {0x000B, "SECREL"},
    {0x0014, "REL32"},    {0x000C, "CLRTOKEN"},
};

constexpr NamedValue kIa64Relocations[] = {
    {0x0000, "ABSOLUTE"}, {0x0001, "IMM14"},      {0x0002, "IMM22"},    {0x0003, "IMM64"},
    {0x0004, "DIR32"},    {0x0005, "DIR64"},      {0x0006, "PCREL21B"}, {0x0007, "PCREL21M"},
    {0x0008, "PCREL21F"}, {0x0009, "GPREL22"},    {0x000A, "LTOFF22"},  {0x000B, "SECTION"},
    {0x000C, "SECREL22"}, {0x000D, "SECREL64I"},  {0x000E, "SECREL32"}, {0x0010, "DIR32NB"},
    {0x0011, "SREL14"},   {0x0012, "SREL22"},     {0x0013, "SREL32"},   {0x0014, "UREL32"},
    {0x0015, "PCREL60X"}, {0x0016, "PCREL60B"},   {0x0017, "PCREL60F"}, {0x0018, "PCREL60I"},
    {0x0019, "PCREL60M"}, {0x001A, "IMMGPREL64"}, {0x001B, "TOKEN"},    {0x001C, "GPREL32"},
    {0x001F, "ADDEND"},
};

// With --modern the i386 names gain SECREL7, the one published type the table above leaves
// unnamed; looked up before it.
constexpr NamedValue kModernExtraI386Relocations[] = {
    {0x000D, "SECREL7"},
};

constexpr NamedValue kAmd64Relocations[] = {
    {0x0000, "ABSOLUTE"}, {0x0001, "ADDR64"},  {0x0002, "ADDR32"},  {0x0003, "ADDR32NB"},
    {0x0004, "REL32"},    {0x0005, "REL32_1"}, {0x0006, "REL32_2"}, {0x0007, "REL32_3"},
    {0x0008, "REL32_4"},  {0x0009, "REL32_5"}, {0x000A, "SECTION"}, {0x000B, "SECREL"},
    {0x000C, "SECREL7"},  {0x000D, "TOKEN"},   {0x000E, "SREL32"},  {0x000F, "PAIR"},
    {0x0010, "SSPAN32"},
};

// Three machine values in kModernRelocations share this table, so a change to a row shows in the
// listings of all three.
constexpr NamedValue kArm64Relocations[] = {
    {0x0000, "ABSOLUTE"},       {0x0001, "ADDR32"},         {0x0002, "ADDR32NB"},
    {0x0003, "BRANCH26"},       {0x0004, "PAGEBASE_REL21"}, {0x0005, "REL21"},
    {0x0006, "PAGEOFFSET_12A"}, {0x0007, "PAGEOFFSET_12L"}, {0x0008, "SECREL"},
    {0x0009, "SECREL_LOW12A"},  {0x000A, "SECREL_HIGH12A"}, {0x000B, "SECREL_LOW12L"},
    {0x000C, "TOKEN"},          {0x000D, "SECTION"},        {0x000E, "ADDR64"},
    {0x000F, "BRANCH19"},       {0x0010, "BRANCH14"},       {0x0011, "REL32"},
};

// ARM and Thumb-2 (ARMNT) objects share one set of types.
constexpr NamedValue kArmRelocations[] = {
    {0x0000, "ABSOLUTE"},  {0x0001, "ADDR32"},    {0x0002, "ADDR32NB"}, {0x0003, "BRANCH24"},
    {0x0004, "BRANCH11"},  {0x0005, "TOKEN"},     {0x0006, "GPREL12"},  {0x0007, "GPREL7"},
    {0x0008, "BLX24"},     {0x0009, "BLX11"},     {0x000A, "REL32"},    {0x000E, "SECTION"},
    {0x000F, "SECREL"},    {0x0010, "MOV32A"},    {0x0011, "MOV32T"},   {0x0012, "BRANCH20T"},
    {0x0014, "BRANCH24T"}, {0x0015, "BLX23T"},    {0x0016, "PAIR"},
};

// Picks the table by machine in --modern mode only; the classic branch of FindRelocationTypeName
// names its two tables itself. A machine added here therefore leaves the classic output as it is.
constexpr MachineNamedValues kModernRelocations[] = {
    {IMAGE_FILE_MACHINE_I386, kI386Relocations},
    {IMAGE_FILE_MACHINE_IA64, kIa64Relocations},
    {IMAGE_FILE_MACHINE_AMD64, kAmd64Relocations},
    {IMAGE_FILE_MACHINE_ARM64, kArm64Relocations},
    {IMAGE_FILE_MACHINE_ARM64EC, kArm64Relocations},
    {IMAGE_FILE_MACHINE_ARM64X, kArm64Relocations},
    {IMAGE_FILE_MACHINE_ARM, kArmRelocations},
    {IMAGE_FILE_MACHINE_THUMB, kArmRelocations},
    {IMAGE_FILE_MACHINE_ARMNT, kArmRelocations},
};

}  // namespace

// Null means that the number has no name in the current mode. PrintRelocations hands that null to
// Value::Enum for the data, while its text column goes through RelocationTypeName. The names are
// string literals, so the caller has nothing to free.
const char* FindRelocationTypeName(uint16_t machine, uint16_t type) {
    const char* name = nullptr;
    if (Options.modern) {
        if (machine == IMAGE_FILE_MACHINE_I386) {
            name = NameOf(kModernExtraI386Relocations, type, nullptr);
        }
        // Also the path for i386 types that the extra table lacks: 0x0014 misses there and is
        // found here as REL32.
        if (!name) name = NameOf(NamesForMachine(kModernRelocations, machine), type, nullptr);
    } else if (machine == IMAGE_FILE_MACHINE_I386) {
        name = NameOf(kI386Relocations, type, nullptr);
    } else if (machine == IMAGE_FILE_MACHINE_IA64) {
        name = NameOf(kIa64Relocations, type, nullptr);
    }
    // Every other machine (classic: x64 and Alpha included) has no names.
    return name;
}

// Writes the text column's form of the name into the caller's buffer. The longest table names have
// 14 characters, which fits the 32 bytes that PrintRelocations provides.
void RelocationTypeName(uint16_t machine, uint16_t type, char* buffer, size_t capacity) {
    if (const char* name = FindRelocationTypeName(machine, type)) {
        FormatTo(buffer, capacity, "%s", name);
    } else {
        FormatTo(buffer, capacity, "???_%X", unsigned{type});
    }
}

}  // namespace tarsel
