// The .NET runtime header (IMAGE_COR20_HEADER) of a managed image: size, runtime version,
// flags with one line per known bit, and the seven data directories it holds.
#include <cstddef>

#include "common/name_tables.h"
#include "image/dotnet_metadata.h"
#include "image/image_tables.h"
#include "image/partial_block.h"

namespace tarsel {
namespace {

// Listed one line each, in this order; other bits print nothing.
constexpr NamedValue kComImageFlagNames[] = {
    {0x00001, "ILONLY"},            // COMIMAGE_FLAGS_ILONLY
    {0x00002, "32BITREQUIRED"},     // COMIMAGE_FLAGS_32BITREQUIRED
    {0x00004, "IL_LIBRARY"},        // COMIMAGE_FLAGS_IL_LIBRARY
    {0x00008, "STRONGNAMESIGNED"},  // COMIMAGE_FLAGS_STRONGNAMESIGNED
    {0x10000, "TRACKDEBUGDATA"},    // COMIMAGE_FLAGS_TRACKDEBUGDATA
};

// The lines of the block, in the order they are listed; each needs the bytes it shows.
enum class ClrLineKind : uint8_t {
    Size,       // cb
    Version,    // MajorRuntimeVersion and MinorRuntimeVersion
    Flags,      // Flags, then a line per flag
    Directory,  // an IMAGE_DATA_DIRECTORY
};

struct ClrLine {
    ClrLineKind kind;
    const char* key;    // a directory's block key
    const char* label;  // a directory's label
    uint32_t offset;    // from the start of the header
    uint32_t size;      // bytes the line shows
};

using Cor = IMAGE_COR20_HEADER;

// MetaData is stored before Flags but listed with the other directories. EntryPointToken
// is not listed.
constexpr ClrLine kClrLines[] = {
    {ClrLineKind::Size, "cb", nullptr, offsetof(Cor, cb), 4},
    {ClrLineKind::Version, nullptr, nullptr, offsetof(Cor, MajorRuntimeVersion), 4},
    {ClrLineKind::Flags, "flags", nullptr, offsetof(Cor, Flags), 4},
    {ClrLineKind::Directory, "meta_data", "MetaData", offsetof(Cor, MetaData), 8},
    {ClrLineKind::Directory, "resources", "Resources", offsetof(Cor, Resources), 8},
    {ClrLineKind::Directory, "strong_name_signature", "StrongNameSig",
     offsetof(Cor, StrongNameSignature), 8},
    {ClrLineKind::Directory, "code_manager_table", "CodeManagerTable",
     offsetof(Cor, CodeManagerTable), 8},
    {ClrLineKind::Directory, "vtable_fixups", "VTableFixups", offsetof(Cor, VTableFixups), 8},
    {ClrLineKind::Directory, "export_address_table_jumps", "ExprtAddrTblJmps",
     offsetof(Cor, ExportAddressTableJumps), 8},
    {ClrLineKind::Directory, "managed_native_header", "ManagedNativeHdr",
     offsetof(Cor, ManagedNativeHeader), 8},
};

uint32_t U32At(const uint8_t* p) { return reinterpret_cast<const le32*>(p)->value(); }
uint16_t U16At(const uint8_t* p) { return reinterpret_cast<const le16*>(p)->value(); }

void ReportLine(Report& out, const ClrLine& line, const uint8_t* at) {
    switch (line.kind) {
        case ClrLineKind::Size: {
            uint32_t cb = U32At(at);
            out.Field(line.key, Value::Uint(cb), "  Size:       %u\n", cb);
            break;
        }
        case ClrLineKind::Version: {
            unsigned major = U16At(at);
            unsigned minor = U16At(at + 2);
            out.Datum("major_runtime_version", Value::Uint(major));
            out.Datum("minor_runtime_version", Value::Uint(minor));
            out.Text("  Version:    %u.%u\n", major, minor);
            break;
        }
        case ClrLineKind::Flags: {
            uint32_t flags = U32At(at);
            out.Field(line.key, Value::Flags(flags, kComImageFlagNames), "  Flags:      %X\n",
                      flags);
            ForEachSetFlag(kComImageFlagNames, flags,
                           [&](const char* name) { out.Text("    %s\n", name); });
            break;
        }
        case ClrLineKind::Directory: {
            auto block = out.Block(line.key);
            uint32_t rva = U32At(at);
            uint32_t size = U32At(at + 4);
            out.Datum("virtual_address", Value::Uint(rva));
            out.Datum("size", Value::Uint(size));
            out.Text("  %-16s rva: %08X  size: %08X\n", line.label, rva, size);
            break;
        }
    }
}

}  // namespace

template <class W>
void PrintClrHeader(Report& out, const PeImage<W>& image) {
    auto block = OpenDirectoryBlock<Cor>(out, image, IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR,
                                         ".NET Runtime Header:\n");
    if (!block) return;
    PartialBlock<Cor>& cor = *block;
    {
        auto clr = out.Block("clr");
        // The first line that runs past the end of the file ends the block with the note.
        for (const ClrLine& line : kClrLines) {
            if (!cor.FitsRange(line.offset, line.size)) break;
            ReportLine(out, line, reinterpret_cast<const uint8_t*>(&*cor) + line.offset);
        }
    }
    out.Raw("\n");
    PrintDotNetMetadata(out, image);
}

#define INSTANTIATE(W) template void PrintClrHeader<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
