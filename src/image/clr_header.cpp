// The .NET runtime header (IMAGE_COR20_HEADER) of a managed image: size, runtime version,
// flags with one line per known bit, and the seven data directories it holds.
#include "common/name_tables.h"
#include "common/output.h"
#include "image/dotnet_metadata.h"
#include "image/image_tables.h"
#include "image/partial_block.h"

namespace tarsel {
namespace {

// One line each, in this order; other bits print nothing.
constexpr NamedValue kComImageFlagLines[] = {
    {0x00001, "    ILONLY\n"},            // COMIMAGE_FLAGS_ILONLY
    {0x00002, "    32BITREQUIRED\n"},     // COMIMAGE_FLAGS_32BITREQUIRED
    {0x00004, "    IL_LIBRARY\n"},        // COMIMAGE_FLAGS_IL_LIBRARY
    {0x00008, "    STRONGNAMESIGNED\n"},  // COMIMAGE_FLAGS_STRONGNAMESIGNED
    {0x10000, "    TRACKDEBUGDATA\n"},    // COMIMAGE_FLAGS_TRACKDEBUGDATA
};

struct ClrDirectoryLine {
    const char* label;
    IMAGE_DATA_DIRECTORY IMAGE_COR20_HEADER::*field;
};

// MetaData is stored before Flags but listed with the other directories.
constexpr ClrDirectoryLine kClrDirectoryLines[] = {
    {"MetaData", &IMAGE_COR20_HEADER::MetaData},
    {"Resources", &IMAGE_COR20_HEADER::Resources},
    {"StrongNameSig", &IMAGE_COR20_HEADER::StrongNameSignature},
    {"CodeManagerTable", &IMAGE_COR20_HEADER::CodeManagerTable},
    {"VTableFixups", &IMAGE_COR20_HEADER::VTableFixups},
    {"ExprtAddrTblJmps", &IMAGE_COR20_HEADER::ExportAddressTableJumps},
    {"ManagedNativeHdr", &IMAGE_COR20_HEADER::ManagedNativeHeader},
};

}  // namespace

template <class W>
void PrintClrHeader(Report& out, const PeImage<W>& image) {
    using T = IMAGE_COR20_HEADER;
    auto block =
        OpenDirectoryBlock<T>(image, IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR, ".NET Runtime Header:\n");
    if (!block) return;
    PartialBlock<T>& cor = *block;
    if (cor.Fits(&T::cb)) Print("  Size:       %u\n", uint32_t{cor->cb});
    if (cor.Fits(&T::MinorRuntimeVersion)) {
        Print("  Version:    %u.%u\n", unsigned{cor->MajorRuntimeVersion},
              unsigned{cor->MinorRuntimeVersion});
    }
    if (cor.Fits(&T::Flags)) {
        uint32_t flags = cor->Flags;
        Print("  Flags:      %X\n", flags);
        ForEachSetFlag(kComImageFlagLines, flags, [](const char* line) { PrintText(line); });
    }
    for (const auto& line : kClrDirectoryLines) {
        if (!cor.Fits(line.field)) break;
        const IMAGE_DATA_DIRECTORY& d = (*cor).*line.field;
        Print("  %-16s rva: %08X  size: %08X\n", line.label, uint32_t{d.VirtualAddress},
              uint32_t{d.Size});
    }
    PrintText("\n");
    PrintDotNetMetadata(out, image);
}

#define INSTANTIATE(W) template void PrintClrHeader<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
