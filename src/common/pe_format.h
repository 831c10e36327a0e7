// The published PE/COFF structures, declared once with alignment-1 little-endian fields.
//
// Field names keep their published spelling so that each structure can be read side by
// side with the format documentation. Sizes and key offsets are pinned by static_assert.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/le_types.h"

namespace tarsel {

// ---- Headers ---------------------------------------------------------------------------

struct IMAGE_DOS_HEADER {
    // Sits at offset 0, just like Signature of IMAGE_SEPARATE_DEBUG_HEADER, so one 16-bit read
    // tells the two kinds of file apart.
    le16 e_magic;
    le16 e_cblp, e_cp, e_crlc, e_cparhdr, e_minalloc, e_maxalloc, e_ss, e_sp, e_csum, e_ip,
        e_cs, e_lfarlc, e_ovno;
    le16 e_res[4];
    le16 e_oemid, e_oeminfo;
    le16 e_res2[10];
    le32 e_lfanew;  // signed in the format: the loader rejects negative values
};
static_assert(sizeof(IMAGE_DOS_HEADER) == 64);
// The fields before it add up to 2 + 13*2 + 4*2 + 2*2 + 10*2 = 60 = 0x3C bytes.
static_assert(offsetof(IMAGE_DOS_HEADER, e_lfanew) == 0x3C);

// Follows the 4-byte signature in an image, but stands at offset 0 of an object file.
struct IMAGE_FILE_HEADER {
    le16 Machine;
    le16 NumberOfSections;
    le32 TimeDateStamp;
    le32 PointerToSymbolTable;
    // The string table has no pointer of its own: it starts right after the last symbol record.
    // With the table at 0x400 and 10 symbols it is at 0x400 + 10*18 = 0x4B4.
    le32 NumberOfSymbols;
    // The section table starts this many bytes after the file header, whatever the size of the
    // structure used to read the optional header. With the signature at 0x80 and a value of 224,
    // it starts at 0x80 + 4 + 20 + 224 = 0x178.
    le16 SizeOfOptionalHeader;
    le16 Characteristics;
};
static_assert(sizeof(IMAGE_FILE_HEADER) == 20);

// An address and a byte count. The address is an RVA in every directory but the security one,
// where it is a file offset.
struct IMAGE_DATA_DIRECTORY {
    le32 VirtualAddress;
    le32 Size;
};
static_assert(sizeof(IMAGE_DATA_DIRECTORY) == 8);

struct IMAGE_OPTIONAL_HEADER32 {
    le16 Magic;
    uint8_t MajorLinkerVersion;
    uint8_t MinorLinkerVersion;
    le32 SizeOfCode;
    le32 SizeOfInitializedData;
    le32 SizeOfUninitializedData;
    le32 AddressOfEntryPoint;
    le32 BaseOfCode;
    // Present in the 32-bit layout only. The 64-bit ImageBase takes these 4 bytes as well, so the
    // fields from SectionAlignment (offset 32) to DllCharacteristics have the same offsets in both
    // layouts.
    le32 BaseOfData;
    le32 ImageBase;
    le32 SectionAlignment;
    le32 FileAlignment;
    le16 MajorOperatingSystemVersion;
    le16 MinorOperatingSystemVersion;
    le16 MajorImageVersion;
    le16 MinorImageVersion;
    le16 MajorSubsystemVersion;
    le16 MinorSubsystemVersion;
    le32 Win32VersionValue;
    le32 SizeOfImage;
    le32 SizeOfHeaders;
    le32 CheckSum;
    le16 Subsystem;
    le16 DllCharacteristics;
    le32 SizeOfStackReserve;
    le32 SizeOfStackCommit;
    le32 SizeOfHeapReserve;
    le32 SizeOfHeapCommit;
    le32 LoaderFlags;
    // The number of directory entries that count, which may be below 16; what lies past that
    // number can already be section headers.
    le32 NumberOfRvaAndSizes;
    IMAGE_DATA_DIRECTORY DataDirectory[16];
};
// 96 bytes of fixed fields and 16 directories of 8 bytes. A file with fewer directories has a
// shorter header than this structure.
static_assert(sizeof(IMAGE_OPTIONAL_HEADER32) == 224);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) == 96);

struct IMAGE_OPTIONAL_HEADER64 {
    le16 Magic;
    uint8_t MajorLinkerVersion;
    uint8_t MinorLinkerVersion;
    le32 SizeOfCode;
    le32 SizeOfInitializedData;
    le32 SizeOfUninitializedData;
    le32 AddressOfEntryPoint;
    le32 BaseOfCode;
    le64 ImageBase;
    le32 SectionAlignment;
    le32 FileAlignment;
    le16 MajorOperatingSystemVersion;
    le16 MinorOperatingSystemVersion;
    le16 MajorImageVersion;
    le16 MinorImageVersion;
    le16 MajorSubsystemVersion;
    le16 MinorSubsystemVersion;
    le32 Win32VersionValue;
    le32 SizeOfImage;
    le32 SizeOfHeaders;
    le32 CheckSum;
    le16 Subsystem;
    le16 DllCharacteristics;
    // The layouts part again here: four sizes of 8 bytes instead of 4 move DataDirectory from
    // offset 96 to 112.
    le64 SizeOfStackReserve;
    le64 SizeOfStackCommit;
    le64 SizeOfHeapReserve;
    le64 SizeOfHeapCommit;
    le32 LoaderFlags;
    le32 NumberOfRvaAndSizes;
    IMAGE_DATA_DIRECTORY DataDirectory[16];
};
static_assert(sizeof(IMAGE_OPTIONAL_HEADER64) == 240);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) == 112);

// Magic lies at offset 4 + 20 = 24 in this structure and in the 64-bit one, so it can be read
// before the choice between them is made.
struct IMAGE_NT_HEADERS32 {
    le32 Signature;
    IMAGE_FILE_HEADER FileHeader;
    IMAGE_OPTIONAL_HEADER32 OptionalHeader;
};
static_assert(sizeof(IMAGE_NT_HEADERS32) == 248);

struct IMAGE_NT_HEADERS64 {
    le32 Signature;
    IMAGE_FILE_HEADER FileHeader;
    IMAGE_OPTIONAL_HEADER64 OptionalHeader;
};
static_assert(sizeof(IMAGE_NT_HEADERS64) == 264);

// Written as the number a little-endian read gives: the file bytes 4D 5A become 0x5A4D. The other
// signatures follow the same rule.
constexpr uint16_t IMAGE_DOS_SIGNATURE = 0x5A4D;        // "MZ"
constexpr uint16_t IMAGE_SEPARATE_DEBUG_SIGNATURE = 0x4944;  // "DI"
constexpr uint32_t IMAGE_NT_SIGNATURE = 0x00004550;     // "PE\0\0"
// Tells that the 64-bit layout applies; reading such a header with the 32-bit structure would take
// the upper half of ImageBase for the whole of it.
constexpr uint16_t IMAGE_NT_OPTIONAL_HDR64_MAGIC = 0x20B;

// IMAGE_FILE_HEADER.Characteristics
constexpr uint16_t IMAGE_FILE_RELOCS_STRIPPED = 0x0001;
// Each of these is a single bit, so a value is tested with &. Bit 0x0040 has no constant here.
constexpr uint16_t IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002;
constexpr uint16_t IMAGE_FILE_LINE_NUMS_STRIPPED = 0x0004;
constexpr uint16_t IMAGE_FILE_LOCAL_SYMS_STRIPPED = 0x0008;
constexpr uint16_t IMAGE_FILE_AGGRESIVE_WS_TRIM = 0x0010;
constexpr uint16_t IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020;
constexpr uint16_t IMAGE_FILE_BYTES_REVERSED_LO = 0x0080;
constexpr uint16_t IMAGE_FILE_32BIT_MACHINE = 0x0100;
constexpr uint16_t IMAGE_FILE_DEBUG_STRIPPED = 0x0200;
constexpr uint16_t IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP = 0x0400;
constexpr uint16_t IMAGE_FILE_NET_RUN_FROM_SWAP = 0x0800;
constexpr uint16_t IMAGE_FILE_SYSTEM = 0x1000;
constexpr uint16_t IMAGE_FILE_DLL = 0x2000;
constexpr uint16_t IMAGE_FILE_UP_SYSTEM_ONLY = 0x4000;
constexpr uint16_t IMAGE_FILE_BYTES_REVERSED_HI = 0x8000;

// Values of the Machine field, compared whole and not as flags. They are grouped by processor
// family, not sorted by value.
constexpr uint16_t IMAGE_FILE_MACHINE_I386 = 0x014C;
constexpr uint16_t IMAGE_FILE_MACHINE_ALPHA = 0x0184;
constexpr uint16_t IMAGE_FILE_MACHINE_IA64 = 0x0200;
constexpr uint16_t IMAGE_FILE_MACHINE_AMD64 = 0x8664;
constexpr uint16_t IMAGE_FILE_MACHINE_R3000BE = 0x0160;
constexpr uint16_t IMAGE_FILE_MACHINE_R3000 = 0x0162;
constexpr uint16_t IMAGE_FILE_MACHINE_R4000 = 0x0166;
constexpr uint16_t IMAGE_FILE_MACHINE_R10000 = 0x0168;
constexpr uint16_t IMAGE_FILE_MACHINE_WCEMIPSV2 = 0x0169;
constexpr uint16_t IMAGE_FILE_MACHINE_MIPS16 = 0x0266;
constexpr uint16_t IMAGE_FILE_MACHINE_MIPSFPU = 0x0366;
constexpr uint16_t IMAGE_FILE_MACHINE_MIPSFPU16 = 0x0466;
constexpr uint16_t IMAGE_FILE_MACHINE_ARM = 0x01C0;
constexpr uint16_t IMAGE_FILE_MACHINE_THUMB = 0x01C2;
constexpr uint16_t IMAGE_FILE_MACHINE_ARMNT = 0x01C4;
constexpr uint16_t IMAGE_FILE_MACHINE_ARM64 = 0xAA64;
constexpr uint16_t IMAGE_FILE_MACHINE_ARM64EC = 0xA641;
constexpr uint16_t IMAGE_FILE_MACHINE_ARM64X = 0xA64E;
constexpr uint16_t IMAGE_FILE_MACHINE_RISCV32 = 0x5032;
constexpr uint16_t IMAGE_FILE_MACHINE_RISCV64 = 0x5064;
constexpr uint16_t IMAGE_FILE_MACHINE_RISCV128 = 0x5128;
constexpr uint16_t IMAGE_FILE_MACHINE_LOONGARCH32 = 0x6232;
constexpr uint16_t IMAGE_FILE_MACHINE_LOONGARCH64 = 0x6264;
constexpr uint16_t IMAGE_FILE_MACHINE_SH3 = 0x01A2;
constexpr uint16_t IMAGE_FILE_MACHINE_SH3DSP = 0x01A3;
constexpr uint16_t IMAGE_FILE_MACHINE_SH4 = 0x01A6;
constexpr uint16_t IMAGE_FILE_MACHINE_SH5 = 0x01A8;
constexpr uint16_t IMAGE_FILE_MACHINE_AM33 = 0x01D3;
constexpr uint16_t IMAGE_FILE_MACHINE_POWERPC = 0x01F0;
constexpr uint16_t IMAGE_FILE_MACHINE_POWERPCFP = 0x01F1;
constexpr uint16_t IMAGE_FILE_MACHINE_POWERPCBE = 0x01F2;
constexpr uint16_t IMAGE_FILE_MACHINE_ALPHA64 = 0x0284;
// The same value as ALPHA64: a switch cannot have a case for both, and a lookup such as NameOf
// returns whichever name its table lists first.
constexpr uint16_t IMAGE_FILE_MACHINE_AXP64 = 0x0284;
constexpr uint16_t IMAGE_FILE_MACHINE_EBC = 0x0EBC;
constexpr uint16_t IMAGE_FILE_MACHINE_M32R = 0x9041;

// Indexes into DataDirectory; being unscoped they can be used as subscripts without a cast. Index
// 15 has no name, though the array has room for it.
enum : unsigned {
    IMAGE_DIRECTORY_ENTRY_EXPORT = 0,
    IMAGE_DIRECTORY_ENTRY_IMPORT = 1,
    IMAGE_DIRECTORY_ENTRY_RESOURCE = 2,
    IMAGE_DIRECTORY_ENTRY_EXCEPTION = 3,
    // The address in this entry is a file offset, so passing it through RvaToPointer would give a
    // wrong position or none.
    IMAGE_DIRECTORY_ENTRY_SECURITY = 4,
    IMAGE_DIRECTORY_ENTRY_BASERELOC = 5,
    IMAGE_DIRECTORY_ENTRY_DEBUG = 6,
    IMAGE_DIRECTORY_ENTRY_COPYRIGHT = 7,
    IMAGE_DIRECTORY_ENTRY_GLOBALPTR = 8,
    IMAGE_DIRECTORY_ENTRY_TLS = 9,
    IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG = 10,
    IMAGE_DIRECTORY_ENTRY_BOUND_IMPORT = 11,
    IMAGE_DIRECTORY_ENTRY_IAT = 12,
    IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT = 13,
    IMAGE_DIRECTORY_ENTRY_COM_DESCRIPTOR = 14,
};

struct IMAGE_SECTION_HEADER {
    // Padded with zeros, but without a terminator when all eight bytes are used, so reads need a
    // limit of 8. A name such as "/123" is an offset into the string table, which LongSectionName
    // follows.
    uint8_t Name[8];
    // SectionIndex takes this as the section's extent and falls back to SizeOfRawData when it is
    // 0: values 0 and 0x200 give an extent of 0x200.
    le32 Misc;  // VirtualSize in images, PhysicalAddress in objects
    le32 VirtualAddress;
    le32 SizeOfRawData;
    le32 PointerToRawData;
    le32 PointerToRelocations;
    le32 PointerToLinenumbers;
    le16 NumberOfRelocations;
    le16 NumberOfLinenumbers;
    le32 Characteristics;
};
static_assert(sizeof(IMAGE_SECTION_HEADER) == 40);

// IMAGE_SECTION_HEADER.Characteristics (the older names of the early bits included)
constexpr uint32_t IMAGE_SCN_TYPE_DSECT = 0x00000001;
// Single bits down to IMAGE_SCN_MEM_WRITE; 0x00002000 has no constant, and bits 20 to 23 form the
// alignment number instead of flags.
constexpr uint32_t IMAGE_SCN_TYPE_NOLOAD = 0x00000002;
constexpr uint32_t IMAGE_SCN_TYPE_GROUP = 0x00000004;
constexpr uint32_t IMAGE_SCN_TYPE_NO_PAD = 0x00000008;
constexpr uint32_t IMAGE_SCN_TYPE_COPY = 0x00000010;
constexpr uint32_t IMAGE_SCN_CNT_CODE = 0x00000020;
constexpr uint32_t IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
constexpr uint32_t IMAGE_SCN_CNT_UNINITIALIZED_DATA = 0x00000080;
constexpr uint32_t IMAGE_SCN_LNK_OTHER = 0x00000100;
constexpr uint32_t IMAGE_SCN_LNK_INFO = 0x00000200;
constexpr uint32_t IMAGE_SCN_LNK_OVER = 0x00000400;
constexpr uint32_t IMAGE_SCN_LNK_REMOVE = 0x00000800;
constexpr uint32_t IMAGE_SCN_LNK_COMDAT = 0x00001000;
constexpr uint32_t IMAGE_SCN_MEM_PROTECTED = 0x00004000;
constexpr uint32_t IMAGE_SCN_MEM_FARDATA = 0x00008000;
constexpr uint32_t IMAGE_SCN_MEM_SYSHEAP = 0x00010000;
constexpr uint32_t IMAGE_SCN_MEM_PURGEABLE = 0x00020000;
constexpr uint32_t IMAGE_SCN_MEM_LOCKED = 0x00040000;
constexpr uint32_t IMAGE_SCN_MEM_PRELOAD = 0x00080000;
// Marks a section with too many relocations for the 16-bit count: NumberOfRelocations then holds
// 0xFFFF and the VirtualAddress of the first relocation record holds the real count.
constexpr uint32_t IMAGE_SCN_LNK_NRELOC_OVFL = 0x01000000;
constexpr uint32_t IMAGE_SCN_MEM_DISCARDABLE = 0x02000000;
constexpr uint32_t IMAGE_SCN_MEM_NOT_CACHED = 0x04000000;
constexpr uint32_t IMAGE_SCN_MEM_NOT_PAGED = 0x08000000;
constexpr uint32_t IMAGE_SCN_MEM_SHARED = 0x10000000;
constexpr uint32_t IMAGE_SCN_MEM_EXECUTE = 0x20000000;
constexpr uint32_t IMAGE_SCN_MEM_READ = 0x40000000;
constexpr uint32_t IMAGE_SCN_MEM_WRITE = 0x80000000;
// A four-bit number n, not flags: 1 to 14 mean 2^(n-1) bytes and 0 means the default. 0x00500000
// gives n = 5, hence 16 bytes. Testing single bits would go wrong, as 0x00300000 (4 bytes)
// contains the bits of 0x00100000 and 0x00200000. The section listing uses the full mask only with
// --modern.
constexpr uint32_t IMAGE_SCN_ALIGN_MASK = 0x00F00000;

// IMAGE_OPTIONAL_HEADER.DllCharacteristics
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA = 0x0020;
// Single bits again; those below 0x0020 have no constant here.
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040;
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY = 0x0080;
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100;
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_NO_ISOLATION = 0x0200;
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_NO_SEH = 0x0400;
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_NO_BIND = 0x0800;
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_APPCONTAINER = 0x1000;
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_WDM_DRIVER = 0x2000;
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_GUARD_CF = 0x4000;
constexpr uint16_t IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE = 0x8000;

// ---- Debug directory -------------------------------------------------------------------

// The flags of an EX_DLLCHARACTERISTICS debug entry's data
constexpr uint32_t IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT = 0x01;
// A separate 32-bit set that shares no meaning with the header's DllCharacteristics: 0x40 is
// FORWARD_CFI_COMPAT here but DYNAMIC_BASE there.
constexpr uint32_t IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT_STRICT_MODE = 0x02;
constexpr uint32_t IMAGE_DLLCHARACTERISTICS_EX_CET_SET_CONTEXT_IP_VALIDATION_RELAXED_MODE = 0x04;
constexpr uint32_t IMAGE_DLLCHARACTERISTICS_EX_CET_DYNAMIC_APIS_ALLOW_IN_PROC = 0x08;
constexpr uint32_t IMAGE_DLLCHARACTERISTICS_EX_CET_RESERVED_1 = 0x10;
constexpr uint32_t IMAGE_DLLCHARACTERISTICS_EX_CET_RESERVED_2 = 0x20;
constexpr uint32_t IMAGE_DLLCHARACTERISTICS_EX_FORWARD_CFI_COMPAT = 0x40;
constexpr uint32_t IMAGE_DLLCHARACTERISTICS_EX_HOTPATCH_COMPATIBLE = 0x80;


// The debug data types whose data the report reads.
constexpr uint32_t IMAGE_DEBUG_TYPE_COFF = 1;
// Numbers to compare whole: 20 has the bits of both 16 and 4, so a test with & would take
// EX_DLLCHARACTERISTICS for REPRO or MISC.
constexpr uint32_t IMAGE_DEBUG_TYPE_CODEVIEW = 2;
constexpr uint32_t IMAGE_DEBUG_TYPE_MISC = 4;
constexpr uint32_t IMAGE_DEBUG_TYPE_REPRO = 16;
constexpr uint32_t IMAGE_DEBUG_TYPE_EX_DLLCHARACTERISTICS = 20;

// The directory is an array of these without a count; its Size divided by 28 gives the number, for
// example 84 / 28 = 3.
struct IMAGE_DEBUG_DIRECTORY {
    le32 Characteristics;
    le32 TimeDateStamp;
    le16 MajorVersion;
    le16 MinorVersion;
    le32 Type;
    le32 SizeOfData;
    // The RVA of the data, or 0 when the data is not mapped into memory. PointerToRawData gives
    // the file offset directly and needs no section lookup.
    le32 AddressOfRawData;
    le32 PointerToRawData;
};
static_assert(sizeof(IMAGE_DEBUG_DIRECTORY) == 28);

struct IMAGE_DEBUG_MISC {
    le32 DataType;
    // Counts the whole record, these 12 bytes included, so the data is Length - 12 bytes long; a
    // Length under 12 would make that subtraction wrap.
    le32 Length;
    uint8_t Unicode;
    uint8_t Reserved[3];
    // followed by Data
};
static_assert(sizeof(IMAGE_DEBUG_MISC) == 12);

struct IMAGE_COFF_SYMBOLS_HEADER {
    le32 NumberOfSymbols;
    // Counted in bytes from the start of this header, as is LvaToFirstLinenumber; neither is an
    // RVA nor a file offset.
    le32 LvaToFirstSymbol;
    le32 NumberOfLinenumbers;
    le32 LvaToFirstLinenumber;
    le32 RvaToFirstByteOfCode;
    le32 RvaToLastByteOfCode;
    le32 RvaToFirstByteOfData;
    le32 RvaToLastByteOfData;
};
static_assert(sizeof(IMAGE_COFF_SYMBOLS_HEADER) == 32);

// The section headers follow at offset 48, then the exported names, then the debug directory. With
// 3 sections the names start at 48 + 3*40 = 168.
struct IMAGE_SEPARATE_DEBUG_HEADER {
    le16 Signature;
    le16 Flags;
    le16 Machine;
    le16 Characteristics;
    le32 TimeDateStamp;
    le32 CheckSum;
    le32 ImageBase;
    le32 SizeOfImage;
    le32 NumberOfSections;
    le32 ExportedNamesSize;
    le32 DebugDirectorySize;
    le32 SectionAlignment;
    le32 Reserved[2];
};
static_assert(sizeof(IMAGE_SEPARATE_DEBUG_HEADER) == 48);

// ---- Imports and exports ---------------------------------------------------------------

struct IMAGE_IMPORT_DESCRIPTOR {
    // The RVA of the lookup table. It can be 0, in which case the names are found through
    // FirstThunk. A descriptor of zeros ends the array.
    le32 OriginalFirstThunk;
    le32 TimeDateStamp;
    le32 ForwarderChain;
    le32 Name;
    le32 FirstThunk;
};
static_assert(sizeof(IMAGE_IMPORT_DESCRIPTOR) == 20);

// The bit of an import lookup table entry that marks an import by ordinal (the ordinal
// in its low 16 bits).
constexpr uint32_t IMAGE_ORDINAL_FLAG32 = 0x80000000u;
// 64-bit images have 8-byte entries with the mark in bit 63, so the flag has to match the entry
// width: 0x8000000000000010 imports ordinal 16.
constexpr uint64_t IMAGE_ORDINAL_FLAG64 = 0x8000000000000000ull;

struct IMAGE_IMPORT_BY_NAME {
    le16 Hint;
    // followed by the zero-terminated Name
};
// The name therefore begins 2 bytes after the address in the lookup entry.
static_assert(sizeof(IMAGE_IMPORT_BY_NAME) == 2);

struct IMAGE_DELAYLOAD_DESCRIPTOR {
    // Bit 0 tells that the address fields are RVAs. In older 32-bit descriptors it is clear and
    // they hold virtual addresses, from which ImageBase must be taken off first.
    le32 Attributes;
    le32 DllNameRVA;
    le32 ModuleHandleRVA;
    le32 ImportAddressTableRVA;
    le32 ImportNameTableRVA;
    le32 BoundImportAddressTableRVA;
    le32 UnloadInformationTableRVA;
    le32 TimeDateStamp;
};
static_assert(sizeof(IMAGE_DELAYLOAD_DESCRIPTOR) == 32);

struct IMAGE_BOUND_IMPORT_DESCRIPTOR {
    le32 TimeDateStamp;
    // An offset from the start of the bound import directory, not an RVA; the same goes for the
    // forwarder records.
    le16 OffsetModuleName;
    // That many IMAGE_BOUND_FORWARDER_REF records come before the next descriptor. Both structures
    // have 8 bytes, so a count of 2 puts it (1 + 2)*8 = 24 bytes further on.
    le16 NumberOfModuleForwarderRefs;
};
static_assert(sizeof(IMAGE_BOUND_IMPORT_DESCRIPTOR) == 8);

struct IMAGE_BOUND_FORWARDER_REF {
    le32 TimeDateStamp;
    le16 OffsetModuleName;
    le16 Reserved;
};
static_assert(sizeof(IMAGE_BOUND_FORWARDER_REF) == 8);

struct IMAGE_EXPORT_DIRECTORY {
    le32 Characteristics;
    le32 TimeDateStamp;
    le16 MajorVersion;
    le16 MinorVersion;
    le32 Name;
    // Added to an index in the function table to give the ordinal. The values in the
    // AddressOfNameOrdinals table are indexes without it: with Base 5, a stored 2 means function
    // 2, ordinal 7.
    le32 Base;
    le32 NumberOfFunctions;
    le32 NumberOfNames;
    le32 AddressOfFunctions;
    le32 AddressOfNames;
    le32 AddressOfNameOrdinals;
};
static_assert(sizeof(IMAGE_EXPORT_DIRECTORY) == 40);

// ---- TLS, load configuration, runtime header, certificates -----------------------------

struct IMAGE_TLS_DIRECTORY32 {
    // This and the next three fields are virtual addresses, not RVAs, so ImageBase has to be
    // subtracted before a section lookup.
    le32 StartAddressOfRawData;
    le32 EndAddressOfRawData;
    le32 AddressOfIndex;
    le32 AddressOfCallBacks;
    le32 SizeOfZeroFill;
    le32 Characteristics;
};
static_assert(sizeof(IMAGE_TLS_DIRECTORY32) == 24);

struct IMAGE_TLS_DIRECTORY64 {
    le64 StartAddressOfRawData;
    le64 EndAddressOfRawData;
    le64 AddressOfIndex;
    le64 AddressOfCallBacks;
    le32 SizeOfZeroFill;
    le32 Characteristics;
};
static_assert(sizeof(IMAGE_TLS_DIRECTORY64) == 40);

// The leading fields of the load configuration, up to and including EditList; later fields
// (SecurityCookie on) are never read.
struct IMAGE_LOAD_CONFIG_DIRECTORY32 {
    // The size the file claims for its own structure. Older images have shorter ones, so a later
    // field means something only when this size reaches past it.
    le32 Size;
    le32 TimeDateStamp;
    le16 MajorVersion;
    le16 MinorVersion;
    le32 GlobalFlagsClear;
    le32 GlobalFlagsSet;
    le32 CriticalSectionDefaultTimeout;
    le32 DeCommitFreeBlockThreshold;
    le32 DeCommitTotalFreeThreshold;
    le32 LockPrefixTable;
    le32 MaximumAllocationSize;
    le32 VirtualMemoryThreshold;
    le32 ProcessHeapFlags;
    le32 ProcessAffinityMask;
    le16 CSDVersion;
    le16 DependentLoadFlags;
    le32 EditList;
};
static_assert(sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32) == 60);
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY32, EditList) == 56);

struct IMAGE_LOAD_CONFIG_DIRECTORY64 {
    le32 Size;
    le32 TimeDateStamp;
    le16 MajorVersion;
    le16 MinorVersion;
    le32 GlobalFlagsClear;
    le32 GlobalFlagsSet;
    le32 CriticalSectionDefaultTimeout;
    le64 DeCommitFreeBlockThreshold;
    le64 DeCommitTotalFreeThreshold;
    le64 LockPrefixTable;
    le64 MaximumAllocationSize;
    le64 VirtualMemoryThreshold;
    // Comes before ProcessHeapFlags here but after it in the 32-bit structure; the assertion on
    // offset 64 guards this swap.
    le64 ProcessAffinityMask;
    le32 ProcessHeapFlags;
    le16 CSDVersion;
    le16 DependentLoadFlags;
    le64 EditList;
};
static_assert(sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64) == 88);
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, ProcessAffinityMask) == 64);
static_assert(offsetof(IMAGE_LOAD_CONFIG_DIRECTORY64, EditList) == 80);

struct IMAGE_COR20_HEADER {
    le32 cb;
    le16 MajorRuntimeVersion;
    le16 MinorRuntimeVersion;
    IMAGE_DATA_DIRECTORY MetaData;
    le32 Flags;
    // A metadata token, or the RVA of native code when COMIMAGE_FLAGS_NATIVE_ENTRYPOINT is set in
    // Flags.
    le32 EntryPointToken;
    IMAGE_DATA_DIRECTORY Resources;
    IMAGE_DATA_DIRECTORY StrongNameSignature;
    IMAGE_DATA_DIRECTORY CodeManagerTable;
    IMAGE_DATA_DIRECTORY VTableFixups;
    IMAGE_DATA_DIRECTORY ExportAddressTableJumps;
    IMAGE_DATA_DIRECTORY ManagedNativeHeader;
};
static_assert(sizeof(IMAGE_COR20_HEADER) == 72);

// IMAGE_COR20_HEADER.Flags bits that the metadata report reads.
constexpr uint32_t COMIMAGE_FLAGS_ILONLY = 0x00000001;
constexpr uint32_t COMIMAGE_FLAGS_NATIVE_ENTRYPOINT = 0x00000010;

struct WIN_CERTIFICATE {
    // Includes these 8 bytes. The next certificate starts at the length rounded up to a multiple
    // of 8, so 0x1235 leads 0x1238 bytes on; a length of 0 would not advance at all.
    le32 dwLength;
    le16 wRevision;
    le16 wCertificateType;
    // followed by bCertificate
};
static_assert(sizeof(WIN_CERTIFICATE) == 8);
constexpr uint16_t WIN_CERT_TYPE_PKCS_SIGNED_DATA = 2;

// The x64 form of a function table entry. The entry size depends on the machine: a table of 168
// bytes holds 14 of these but 21 of the 8-byte ARM entries.
struct RUNTIME_FUNCTION {
    le32 BeginAddress;
    le32 EndAddress;
    le32 UnwindInfoAddress;
};
static_assert(sizeof(RUNTIME_FUNCTION) == 12);

// The entry of ARM (Thumb-2) and ARM64 images: the function's start and one unwind word,
// which holds packed unwind data when its bits 0-1 are non-zero and is otherwise the RVA
// of the function's .xdata record.
struct IMAGE_ARM_RUNTIME_FUNCTION_ENTRY {
    le32 BeginAddress;
    le32 UnwindData;
};
static_assert(sizeof(IMAGE_ARM_RUNTIME_FUNCTION_ENTRY) == 8);

struct IMAGE_BASE_RELOCATION {
    le32 VirtualAddress;
    // Includes this header; 2-byte entries fill the rest, so 0x10 means (16 - 8) / 2 = 4 entries.
    // Each has its type in the top 4 bits and an offset from VirtualAddress in the low 12.
    le32 SizeOfBlock;
};
static_assert(sizeof(IMAGE_BASE_RELOCATION) == 8);

// ---- Resources -------------------------------------------------------------------------

struct IMAGE_RESOURCE_DIRECTORY {
    le32 Characteristics;
    le32 TimeDateStamp;
    le16 MajorVersion;
    le16 MinorVersion;
    // The named entries come first and the numbered ones right after; the sum of both counts is
    // the length of the array behind this header.
    le16 NumberOfNamedEntries;
    le16 NumberOfIdEntries;
};
static_assert(sizeof(IMAGE_RESOURCE_DIRECTORY) == 16);

struct IMAGE_RESOURCE_DIRECTORY_ENTRY {
    // With the top bit set, the other 31 bits are the offset of a name string; otherwise this is a
    // numeric id.
    le32 Name;
    // With the top bit set, the offset of a subdirectory; otherwise that of a data entry. Both
    // count from the start of the resource directory.
    le32 OffsetToData;
};
static_assert(sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY) == 8);

struct IMAGE_RESOURCE_DATA_ENTRY {
    // An RVA, unlike the field of the same name in the directory entry, so it does go through a
    // section lookup.
    le32 OffsetToData;
    le32 Size;
    le32 CodePage;
    le32 Reserved;
};
static_assert(sizeof(IMAGE_RESOURCE_DATA_ENTRY) == 16);

// ---- COFF symbols, line numbers, relocations, ROM header -------------------------------

struct IMAGE_SYMBOL {
    uint8_t Name[8];  // short name, or 4 zero bytes and a string table offset
    le32 Value;
    // Stored unsigned, so the special values need a conversion to int16_t: 0xFFFF is -1.
    le16 SectionNumber;  // signed: 0 undefined, -1 absolute, -2 debug
    le16 Type;
    uint8_t StorageClass;
    // The auxiliary records have 18 bytes each and use up symbol indexes: after symbol 4 with 2 of
    // them comes symbol 7.
    uint8_t NumberOfAuxSymbols;
};
// Natural alignment would pad this to 20 bytes and throw off every record after the first; the
// alignment-1 fields prevent that.
static_assert(sizeof(IMAGE_SYMBOL) == 18);

struct IMAGE_LINENUMBER {
    le32 Type;  // SymbolTableIndex when Linenumber is 0, else VirtualAddress
    le16 Linenumber;
};
static_assert(sizeof(IMAGE_LINENUMBER) == 6);

struct IMAGE_RELOCATION {
    le32 VirtualAddress;
    le32 SymbolTableIndex;
    le16 Type;
};
static_assert(sizeof(IMAGE_RELOCATION) == 10);

// Has neither ImageBase nor data directories, so it cannot stand in for the other optional
// headers.
struct IMAGE_ROM_OPTIONAL_HEADER {
    le16 Magic;
    uint8_t MajorLinkerVersion;
    uint8_t MinorLinkerVersion;
    le32 SizeOfCode;
    le32 SizeOfInitializedData;
    le32 SizeOfUninitializedData;
    le32 AddressOfEntryPoint;
    le32 BaseOfCode;
    le32 BaseOfData;
    le32 BaseOfBss;
    le32 GprMask;
    le32 CprMask[4];
    le32 GpValue;
};
static_assert(sizeof(IMAGE_ROM_OPTIONAL_HEADER) == 56);

// ---- Archives --------------------------------------------------------------------------

constexpr char IMAGE_ARCHIVE_START[] = "!<arch>\n";
// The characters without the terminator; sizeof IMAGE_ARCHIVE_START is 9 and would compare one
// byte too many.
constexpr size_t IMAGE_ARCHIVE_START_SIZE = 8;

// All text, padded with spaces and not terminated, so each field must be read with its own width
// as the limit.
struct IMAGE_ARCHIVE_MEMBER_HEADER {
    char Name[16];
    char Date[12];
    char UserID[6];
    char GroupID[6];
    char Mode[8];
    // Decimal digits for the size of the data without this header. Members start at even offsets:
    // after 101 bytes of data the next header is 60 + 102 bytes on.
    char Size[10];
    char EndHeader[2];  // "`\n"
};
static_assert(sizeof(IMAGE_ARCHIVE_MEMBER_HEADER) == 60);

}  // namespace tarsel
