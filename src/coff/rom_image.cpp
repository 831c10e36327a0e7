// The ROM image report: file header, ROM optional header and section table.
#include "coff/object_file.h"
#include "common/file_header.h"
#include "common/output.h"
#include "common/pe_format.h"
#include "common/section_table.h"

namespace tarsel {

void PrintRomImage(Report& out, ByteView file) {
    const IMAGE_FILE_HEADER* fh = PrintLeadingFileHeader(LegacyReport(), file);
    if (!fh) return;
    PrintText("Optional Header\n");
    if (const auto* rom = file.At<IMAGE_ROM_OPTIONAL_HEADER>(sizeof(IMAGE_FILE_HEADER))) {
        PrintLabelLine("Magic", "%04X\n", rom->Magic.value());
        PrintLabelLine("linker version", "%u.%02u\n", unsigned{rom->MajorLinkerVersion},
                       unsigned{rom->MinorLinkerVersion});
        const struct {
            const char* label;
            uint32_t value;
        } fields[] = {
            {"size of code", rom->SizeOfCode},
            {"size of initialized data", rom->SizeOfInitializedData},
            {"size of uninitialized data", rom->SizeOfUninitializedData},
            {"entrypoint RVA", rom->AddressOfEntryPoint},
            {"base of code", rom->BaseOfCode},
            {"base of Bss", rom->BaseOfBss},
            {"GprMask", rom->GprMask},
            {"CprMask[0]", rom->CprMask[0]},
            {"CprMask[1]", rom->CprMask[1]},
            {"CprMask[2]", rom->CprMask[2]},
            {"CprMask[3]", rom->CprMask[3]},
            {"GpValue", rom->GpValue},
        };
        for (const auto& f : fields) PrintLabelLine(f.label, "%X\n", f.value);
    } else {
        PrintTruncated();
    }
    PrintText("\n");
    PrintSectionTable(LegacyReport(), file, sizeof(IMAGE_FILE_HEADER) + fh->SizeOfOptionalHeader,
                      fh->NumberOfSections, true);
    PrintText("\n");
}

}  // namespace tarsel
