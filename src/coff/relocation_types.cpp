// Names of relocation types, for the two machines that have tables.
#include "coff/object_file.h"
#include "common/name_tables.h"
#include "common/output.h"
#include "common/pe_format.h"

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

}  // namespace

void RelocationTypeName(uint16_t machine, uint16_t type, char* buffer, size_t capacity) {
    const char* name = nullptr;
    if (machine == IMAGE_FILE_MACHINE_I386) {
        name = NameOf(kI386Relocations, type, nullptr);
    } else if (machine == IMAGE_FILE_MACHINE_IA64) {
        name = NameOf(kIa64Relocations, type, nullptr);
    }
    // Every other machine (x64 and Alpha included) shows the number.
    if (name) {
        FormatTo(buffer, capacity, "%s", name);
    } else {
        FormatTo(buffer, capacity, "???_%X", unsigned{type});
    }
}

}  // namespace tarsel
