// The base relocations: each block's page address and size, then every fixup in it with the
// address it patches and its type name.
#include "common/name_tables.h"
#include "common/options.h"
#include "common/pe_format.h"
#include "common/rva_lookup.h"
#include "image/image_tables.h"

namespace tarsel {
namespace {

// Indexed by the type (bits 12-15 of an entry); types 8 to 15, IMAGE_REL_BASED_DIR64 (10)
// among them, are "unknown".
constexpr const char* kBaseRelocTypeNames[] = {
    "ABSOLUTE", "HIGH", "LOW", "HIGHLOW", "HIGHADJ", "MIPS_JMPADDR", "SECTION", "REL32",
};
constexpr unsigned IMAGE_REL_BASED_HIGHADJ = 4;

// With --modern: the names that the published format gives some types on particular
// machines, then the classic names, and DIR64 for every machine.
constexpr unsigned IMAGE_REL_BASED_DIR64 = 10;
constexpr NamedValue kArmBaseRelocTypeNames[] = {{5, "ARM_MOV32"}, {7, "THUMB_MOV32"}};
constexpr NamedValue kMipsBaseRelocTypeNames[] = {{9, "MIPS_JMPADDR16"}};
constexpr NamedValue kRiscvBaseRelocTypeNames[] = {
    {5, "RISCV_HIGH20"}, {7, "RISCV_LOW12I"}, {8, "RISCV_LOW12S"}};
constexpr NamedValue kLoongArch32BaseRelocTypeNames[] = {{8, "LOONGARCH32_MARK_LA"}};
constexpr NamedValue kLoongArch64BaseRelocTypeNames[] = {{8, "LOONGARCH64_MARK_LA"}};

constexpr MachineNamedValues kMachineBaseRelocTypeNames[] = {
    {IMAGE_FILE_MACHINE_ARM, kArmBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_THUMB, kArmBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_ARMNT, kArmBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_R3000BE, kMipsBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_R3000, kMipsBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_R4000, kMipsBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_R10000, kMipsBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_WCEMIPSV2, kMipsBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_MIPS16, kMipsBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_MIPSFPU, kMipsBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_MIPSFPU16, kMipsBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_RISCV32, kRiscvBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_RISCV64, kRiscvBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_RISCV128, kRiscvBaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_LOONGARCH32, kLoongArch32BaseRelocTypeNames},
    {IMAGE_FILE_MACHINE_LOONGARCH64, kLoongArch64BaseRelocTypeNames},
};

// The type's name, or null for a type shown as "unknown".
const char* BaseRelocTypeName(uint16_t machine, unsigned type) {
    if (!Options.modern) return NameAt(kBaseRelocTypeNames, type, nullptr);
    if (const char* name =
            NameOf(NamesForMachine(kMachineBaseRelocTypeNames, machine), type, nullptr)) {
        return name;
    }
    if (type == IMAGE_REL_BASED_DIR64) return "DIR64";
    return NameAt(kBaseRelocTypeNames, type, nullptr);
}

// Lists one block's n entries from `entries` as its list "entries"; false when an entry
// (or a HIGHADJ parameter) lies past the end of the file, after the truncation note.
bool PrintBlockEntries(Report& out, ByteView file, uint16_t machine, uint64_t entries,
                       uint32_t pageRva, uint32_t n) {
    bool complete = true;
    {
        auto list = out.List("entries");
        for (uint64_t i = 0; i < n; ++i) {
            const auto* slot = file.At<le16>(entries + 2 * i);
            if (!slot) {
                complete = false;
                break;
            }
            auto item = out.Item();
            unsigned type = *slot >> 12;
            unsigned offset = *slot & 0x0FFFu;
            uint32_t address = pageRva + offset;
            const char* name = BaseRelocTypeName(machine, type);
            const char* shown = name ? name : "unknown";
            out.Datum("offset", Value::Uint(offset));
            if (type != IMAGE_REL_BASED_HIGHADJ) {
                out.Field("type", Value::Enum(type, name), "  %08X %s\n", address, shown);
                continue;
            }
            out.Field("type", Value::Enum(type, name), "  %08X %s", address, shown);
            // The next slot is the parameter, not an entry of its own; for the last entry
            // of a block it is the first slot after the block.
            ++i;
            const auto* parameter = file.At<le16>(entries + 2 * i);
            if (!parameter) {
                out.Raw("\n");
                complete = false;
                break;
            }
            unsigned value = *parameter;
            out.Field("parameter", Value::Uint(value), " (%X)\n", value);
        }
    }
    if (!complete) out.Truncated();
    return complete;
}

}  // namespace

template <class W>
void PrintBaseRelocations(Report& out, const PeImage<W>& image) {
    DataDirectoryEntry dir = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
    if (dir.VirtualAddress == 0) return;
    auto offset = RvaToPointer(dir.VirtualAddress, image);
    if (!offset) return;
    ByteView file = image.File();
    uint16_t machine = image.FileHeader().Machine;

    out.Raw("base relocations:\n\n");
    // The blocks lie inside the directory's Size: signed images put the certificate table
    // right after them, and a walk by the end marks alone would list it as blocks. Each
    // block taken starts at least 8 bytes after the one before and its header lies in the
    // file, and every entry listed lies in the file: the listing is linear in the file size
    // whatever SizeOfBlock says.
    const uint64_t end = *offset + dir.Size;
    uint64_t block = *offset;
    bool cut = false;
    {
        auto list = out.List("base_relocations");
        while (end - block >= sizeof(IMAGE_BASE_RELOCATION)) {
            const auto* header = file.At<IMAGE_BASE_RELOCATION>(block);
            if (!header) {
                cut = true;
                break;
            }
            uint32_t pageRva = header->VirtualAddress;
            uint32_t size = header->SizeOfBlock;
            if (size == 0 || pageRva == 0 || size < sizeof(IMAGE_BASE_RELOCATION)) break;
            auto item = out.Item();
            out.Field("virtual_address", Value::Uint(pageRva), "Virtual Address: %08X", pageRva);
            out.Field("size_of_block", Value::Uint(size), "  size: %08X\n", size);
            // A block that runs past the end of the directory lists the entries inside it
            // and is the last one.
            bool last = size > end - block;
            uint64_t inside = last ? end - block : size;
            auto n = static_cast<uint32_t>((inside - sizeof(IMAGE_BASE_RELOCATION)) / 2);
            if (!PrintBlockEntries(out, file, machine, block + sizeof(IMAGE_BASE_RELOCATION),
                                   pageRva, n)) {
                break;
            }
            if (last) break;
            block += size;
        }
    }
    if (cut) out.Truncated();
}

#define INSTANTIATE(W) template void PrintBaseRelocations<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
