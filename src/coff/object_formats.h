// The object forms that begin with the anonymous header (0x0000, 0xFFFF): bigobj objects with
// their 20-byte symbol records, and the short import members of import libraries.
#pragma once

#include <cstdint>

#include "common/le_types.h"

namespace tarsel {

constexpr uint16_t IMAGE_FILE_MACHINE_UNKNOWN = 0x0000;
constexpr uint16_t IMPORT_OBJECT_HDR_SIG2 = 0xFFFF;

// The anonymous object header of a bigobj object (version 2 and later).
struct ANON_OBJECT_HEADER_BIGOBJ {
    le16 Sig1;  // IMAGE_FILE_MACHINE_UNKNOWN
    le16 Sig2;  // 0xFFFF
    le16 Version;
    le16 Machine;
    le32 TimeDateStamp;
    uint8_t ClassID[16];
    le32 SizeOfData;
    le32 Flags;
    le32 MetaDataSize;
    le32 MetaDataOffset;
    le32 NumberOfSections;  // 32 bits, where the file header has 16
    le32 PointerToSymbolTable;
    le32 NumberOfSymbols;
};
static_assert(sizeof(ANON_OBJECT_HEADER_BIGOBJ) == 56);

// {D1BAA1C7-BAEE-4BA9-AF20-FAF66AA4DCB8} as stored: the class ID of bigobj objects.
constexpr uint8_t kBigObjClassId[16] = {0xC7, 0xA1, 0xBA, 0xD1, 0xEE, 0xBA, 0xA9, 0x4B,
                                        0xAF, 0x20, 0xFA, 0xF6, 0x6A, 0xA4, 0xDC, 0xB8};

// A symbol record of a bigobj object: a 32-bit section number, 20 bytes. Its auxiliary
// records are 20 bytes too, laid out like the 18-byte ones with two more bytes at the end.
struct IMAGE_SYMBOL_EX {
    uint8_t Name[8];
    le32 Value;
    le32 SectionNumber;  // signed: 0 undefined, -1 absolute, -2 debug
    le16 Type;
    uint8_t StorageClass;
    uint8_t NumberOfAuxSymbols;
};
static_assert(sizeof(IMAGE_SYMBOL_EX) == 20);

// The header of a short import member; the symbol name and the DLL name follow it, each
// NUL-terminated (and, for the EXPORTAS name type, the name to import by).
struct IMPORT_OBJECT_HEADER {
    le16 Sig1;  // IMAGE_FILE_MACHINE_UNKNOWN
    le16 Sig2;  // IMPORT_OBJECT_HDR_SIG2
    le16 Version;
    le16 Machine;
    le32 TimeDateStamp;
    le32 SizeOfData;  // of the strings after the header
    le16 OrdinalOrHint;
    le16 TypeInfo;  // Type: bits 0-1, NameType: bits 2-4
};
static_assert(sizeof(IMPORT_OBJECT_HEADER) == 20);

constexpr uint16_t IMPORT_OBJECT_ORDINAL = 0;
constexpr uint16_t IMPORT_OBJECT_NAME_EXPORTAS = 4;

}  // namespace tarsel
