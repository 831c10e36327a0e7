// The .NET metadata of a managed image (--modern): the metadata root and its streams, the
// module and assembly identity, the referenced assemblies, the table row counts, and with
// -S the type definitions, the type references by assembly and the manifest resources.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/byte_view.h"
#include "common/image_view.h"
#include "report/report.h"

namespace tarsel {

// Reports the ".NET Metadata:" block of the image's runtime header; nothing without
// --modern or without a runtime header that locates metadata.
void PrintDotNetMetadata(Report& out, const ImageView& image);

// The heaps of the metadata root (ECMA-335 II.24.2.3 to II.24.2.5), every read bounded by
// its stream.
struct MetadataHeaps {
    ByteView strings;
    ByteView guids;
    ByteView blobs;

    // The string at `index`, cut at the end of #Strings; not found when the index lies
    // outside it.
    FileString String(uint32_t index) const { return strings.CString(index); }
    // The 16 bytes of 1-based GUID `index`; null for 0 or outside #GUID.
    const uint8_t* Guid(uint32_t index) const;
    // The bytes of the blob at `index` (after its compressed length); none when the index,
    // the length or the bytes lie outside #Blob.
    std::optional<std::span<const uint8_t>> Blob(uint32_t index) const;
};

// The public key token of a public key blob: the last 8 bytes, reversed, of its SHA-1.
// False when the digest cannot be computed.
bool PublicKeyToken(std::span<const uint8_t> publicKey, uint8_t token[8]);

}  // namespace tarsel
