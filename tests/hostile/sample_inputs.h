// Small well-formed inputs that reach many tables: the seeds of the damaged-file corpus and
// of the fuzzer, and (with hostile names planted in them) the terminal safety fixtures.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "support/bytes.h"

namespace tarsel::test {

// The texts an image takes from its sections, imports, exports and resources.
struct ImageNames {
    std::string section = ".rdata";  // up to 8 characters
    std::string importDll = "KERNEL32.dll";
    std::string importFunction = "ExitProcess";
    std::string exportDll = "sample.dll";
    std::string exportFunctions[2] = {"FirstExport", "SecondExport"};
    std::u16string resourceType = u"SAMPLE";
};

// An image with code, an import descriptor, an export directory with two names, a
// CodeView debug entry, a three-level resource tree with a named type, a base relocation
// block, a certificate and (PE32+) a runtime function entry.
Bytes ImageWithTables(bool pe32plus, const ImageNames& names = {});

struct ObjectNames {
    std::string section = ".text";  // up to 8 characters
    std::string function = "_sample_function";
    std::string external = "_other";
};

// An object with relocations, line numbers, a file record, section and function auxiliary
// records and a string table.
Bytes ObjectWithSymbols(uint16_t machine, const ObjectNames& names = {});

struct ArchiveNames {
    std::string shortMember = "short.obj/";  // up to 16 characters
    std::string longMember = "a_rather_long_member_name.obj";
    std::string date = "0";       // up to 12 characters
    std::string userId = "";      // up to 6 characters
    std::string symbols[2] = {"_first", "_second"};
    ObjectNames object;
};

// An archive with both linker members, a longnames member, an object under a long name, an
// object under a short name and an import member.
Bytes ArchiveWithMembers(const ArchiveNames& names = {});

struct ManagedNames {
    std::string module = "Sample.dll";
    std::string assembly = "Sample";
    std::string culture = "";
    std::string typeNamespace = "Demo.Sample";
    std::string typeName = "Widget";
    std::string nestedType = "Part";
    std::string reference = "mscorlib";
    std::string typeRef = "Object";
    std::string resource = "Sample.data";
    std::string method = "Run";
};

// A managed DLL whose metadata has every heap and the Module, TypeRef, TypeDef, MethodDef,
// Assembly (with the ECMA public key), AssemblyRef, ManifestResource and NestedClass
// tables. `rowCountOverride` sets row counts in the "#~" header that its rows do not match.
Bytes ManagedImageWithMetadata(const ManagedNames& names = {},
                               const std::map<uint8_t, uint32_t>& rowCountOverride = {});

// An image whose resource tree shares its directories: a root of `types` entries (the
// decoded kinds in turn: version information, manifest, menu, dialog, accelerators,
// message table, icon and cursor group) that all lead to one name directory of `names`
// entries, each under one long name of `nameUnits` code units (control characters among
// them) and all leading to one language directory of `languages` entries, which all lead to
// one data entry. A few hundred bytes that title types x names x languages resources.
Bytes SharedResourceDirectoryImage(uint32_t types, uint32_t names, uint32_t languages,
                                   uint16_t nameUnits);

// A separate debug file with one section, exported names, and a debug directory holding a
// COFF symbols entry and a CodeView NB10 entry.
Bytes SeparateDebugFile();

}  // namespace tarsel::test
