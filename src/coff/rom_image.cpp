// The ROM image report: file header, ROM optional header and section table.
#include "coff/object_file.h"
#include "common/file_header.h"
#include "common/output.h"
#include "common/pe_format.h"
#include "common/section_table.h"

namespace tarsel {

// Reads the headers at offsets from the start of `file`: the file header first, then the ROM
// optional header right behind it, then the section table. Without a file header the report ends
// at once, since the later steps need its fields.
void PrintRomImage(Report& out, ByteView file) {
    const IMAGE_FILE_HEADER* fh = PrintLeadingFileHeader(out, file);
    if (!fh) return;
    {
        // The inner braces end the block's lifetime before the section table is printed.
        auto block = out.Block("rom_optional_header");
        out.Raw("Optional Header\n");
        if (const auto* rom = file.At<IMAGE_ROM_OPTIONAL_HEADER>(sizeof(IMAGE_FILE_HEADER))) {
            out.LabelField("magic", Value::Uint(rom->Magic), "Magic", "%04X\n",
                           rom->Magic.value());
            // The two version numbers are separate data items but one text line: major 2 and minor
            // 5 print as "2.05".
            out.Datum("major_linker_version", Value::Uint(rom->MajorLinkerVersion));
            out.Datum("minor_linker_version", Value::Uint(rom->MinorLinkerVersion));
            out.LabelText("linker version", "%u.%02u\n", unsigned{rom->MajorLinkerVersion},
                          unsigned{rom->MinorLinkerVersion});
            // Row order is print order. Each row pairs the data key with the text label, and
            // holding the values as uint32_t lets one "%X" serve them all.
            const struct {
                const char* key;
                const char* label;
                uint32_t value;
            } fields[] = {
                {"size_of_code", "size of code", rom->SizeOfCode},
                {"size_of_initialized_data", "size of initialized data",
                 rom->SizeOfInitializedData},
                {"size_of_uninitialized_data", "size of uninitialized data",
                 rom->SizeOfUninitializedData},
                {"address_of_entry_point", "entrypoint RVA", rom->AddressOfEntryPoint},
                {"base_of_code", "base of code", rom->BaseOfCode},
                {"base_of_bss", "base of Bss", rom->BaseOfBss},
                {"gpr_mask", "GprMask", rom->GprMask},
                {"cpr_mask_0", "CprMask[0]", rom->CprMask[0]},
                {"cpr_mask_1", "CprMask[1]", rom->CprMask[1]},
                {"cpr_mask_2", "CprMask[2]", rom->CprMask[2]},
                {"cpr_mask_3", "CprMask[3]", rom->CprMask[3]},
                {"gp_value", "GpValue", rom->GpValue},
            };
            for (const auto& f : fields) {
                out.LabelField(f.key, Value::Uint(f.value), f.label, "%X\n", f.value);
            }
        } else {
            // Only this block is cut short; the section table below is still attempted.
            out.Truncated();
        }
    }
    out.Raw("\n");
    // The table's place follows the stored SizeOfOptionalHeader, not the size of the structure
    // read above: with a stored size of 56 it starts at 20 + 56 = 76.
    PrintSectionTable(out, file, sizeof(IMAGE_FILE_HEADER) + fh->SizeOfOptionalHeader,
                      fh->NumberOfSections, true);
    out.Raw("\n");
}

}  // namespace tarsel
