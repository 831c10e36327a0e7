// Builds the sample inputs described in sample_inputs.h.
#include "hostile/sample_inputs.h"

#include <stdexcept>
#include <string>

#include "support/image_builder.h"
#include "support/metadata_builder.h"
#include "support/object_builder.h"

namespace tarsel::test {
namespace {

// Writes a NUL-terminated name into a slot of `room` bytes.
void PutName(Bytes& b, size_t at, const std::string& name, size_t room) {
    // The terminator needs a byte too, so a slot of 0x20 bytes takes at most 31 characters. A
    // longer name would run into the structure at the next fixed offset, so it throws instead.
    if (name.size() >= room) throw std::length_error("name too long for its slot: " + name);
    b.PutStr(at, name);
}

}  // namespace

Bytes ManagedImageWithMetadata(const ManagedNames& names,
                               const std::map<uint8_t, uint32_t>& rowCountOverride) {
    MetadataBuilder m;
    // Only the row counts are overridden; the rows added below stay the same, so a count can
    // promise more rows than there are.
    m.rowCountOverride = rowCountOverride;
    const uint8_t mvid[16] = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                              0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78};
    // The ECMA standard public key, whose token is b77a5c561934e089.
    const Bytes ecmaKey{0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    const Bytes ecmaToken{0xB7, 0x7A, 0x5C, 0x56, 0x19, 0x34, 0xE0, 0x89};
    // Module: Generation, Name, Mvid, EncId, EncBaseId.
    m.Row(0x00, Bytes().U16(0).U16(m.String(names.module)).U16(m.Guid(mvid)).U16(0).U16(0));
    // TypeRef: ResolutionScope (AssemblyRef 1: tag 2), TypeName, TypeNamespace.
    m.Row(0x01, Bytes().U16(1 << 2 | 2).U16(m.String(names.typeRef)).U16(m.String("System")));
    // TypeDef: Flags, TypeName, TypeNamespace, Extends (TypeRef 1: tag 1), FieldList,
    // MethodList.
    m.Row(0x02, Bytes().U32(0).U16(m.String("<Module>")).U16(0).U16(0).U16(1).U16(1));
    // MethodList values are 1-based starts of ranges that end where the next row's begins: the
    // three TypeDef rows hold 1, 1 and 2, so the first owns no method, this one owns method 1, and
    // the nested type starts past the last method.
    m.Row(0x02, Bytes().U32(0x00100001).U16(m.String(names.typeName))
                    .U16(m.String(names.typeNamespace)).U16(1 << 2 | 1).U16(1).U16(1));
    m.Row(0x02, Bytes().U32(0x00100002).U16(m.String(names.nestedType)).U16(0)
                    .U16(1 << 2 | 1).U16(1).U16(2));
    // MethodDef: RVA, ImplFlags, Flags, Name, Signature, ParamList.
    m.Row(0x06, Bytes().U32(0).U16(0).U16(0x0086).U16(m.String(names.method))
                    .U16(m.Blob(Bytes{0, 0, 1})).U16(1));
    // Assembly: HashAlgId, versions, Flags, PublicKey, Name, Culture.
    m.Row(0x20, Bytes().U32(0x8004).U16(1).U16(2).U16(3).U16(4).U32(0x0001)
                    .U16(m.Blob(ecmaKey)).U16(m.String(names.assembly))
                    .U16(m.String(names.culture)));
    // AssemblyRef: versions, Flags, PublicKeyOrToken, Name, Culture, HashValue.
    m.Row(0x23, Bytes().U16(4).U16(0).U16(0).U16(0).U32(0).U16(m.Blob(ecmaToken))
                    .U16(m.String(names.reference)).U16(0).U16(0));
    // ManifestResource: Offset, Flags (Public), Name, Implementation (none).
    m.Row(0x28, Bytes().U32(0).U32(1).U16(m.String(names.resource)).U16(0));
    // NestedClass: NestedClass, EnclosingClass.
    m.Row(0x29, Bytes().U16(3).U16(2));
    ManagedImageOptions options;
    // A token is the table number in the top byte and a 1-based row below it: table 0x06, row 1,
    // the one MethodDef row above.
    options.entryPointToken = 0x06000001;
    options.strongNameSignature = true;
    return ManagedImage(m.Build(), options);
}

// Lays out every table by hand at fixed offsets, where an offset within a section's content is the
// RVA less the section's base: 0x2040 is offset 0x40 of the second section. Moving a structure
// means changing the pointers to it, the room given to the names before it and its data directory
// entry.
Bytes ImageWithTables(bool pe32plus, const ImageNames& names) {
    ImageBuilder b(pe32plus);
    b.timeDateStamp = 0x5F000000;
    b.characteristics = 0x2102;  // executable, 32-bit machine, DLL
    auto& text = b.AddSection(".text", 0x1000, 0x60000020);
    auto& rdata = b.AddSection(names.section, 0x2000, 0x40000040);
    auto& rsrc = b.AddSection(".rsrc", 0x3000, 0x40000040);
    auto& reloc = b.AddSection(".reloc", 0x4000, 0x42000040);
    text.content.Append({0x55, 0xC3, 0x90, 0x90, 0xC3});

    // .rdata: imports at 0x2000, exports at 0x2100, debug at 0x2200, runtime functions at
    // 0x2280.
    Bytes& r = rdata.content;
    // Import thunks are 8 bytes wide in PE32+ and 4 in PE32. The tables at 0x40 and 0x60 are
    // spaced for the wider form, and the untouched bytes after each value serve as its upper half
    // and the ending zero entry.
    const uint32_t thunk = pe32plus ? 8 : 4;
    r.Put32(0x00, 0x2040);  // OriginalFirstThunk
    r.Put32(0x0C, 0x2080);  // Name
    r.Put32(0x10, 0x2060);  // FirstThunk
    r.Grow(0x28);           // the zero descriptor that ends the list
    r.Put32(0x40, 0x20A0);  // lookup table: one name, then 0
    r.Put32(0x60, 0x20A0);  // address table: the same
    PutName(r, 0x80, names.importDll, 0x20);
    r.Put16(0xA0, 1);  // hint
    // The slot runs from 0xA2 to 0x100, where the export directory starts.
    PutName(r, 0xA2, names.importFunction, 0x5E);

    r.Put32(0x10C, 0x2180);  // Name
    r.Put32(0x110, 1);       // Base
    r.Put32(0x114, 2);       // NumberOfFunctions
    r.Put32(0x118, 2);       // NumberOfNames
    r.Put32(0x11C, 0x2140);  // AddressOfFunctions
    r.Put32(0x120, 0x2150);  // AddressOfNames
    r.Put32(0x124, 0x2160);  // AddressOfNameOrdinals
    // Both function RVAs lie outside the export directory's range, 0x2100 to 0x21E0, so they read
    // as code addresses and not as forwarders.
    r.Put32(0x140, 0x1000);
    r.Put32(0x144, 0x1001);
    r.Put32(0x150, 0x21A0);
    r.Put32(0x154, 0x21C0);
    r.Put16(0x160, 0);
    r.Put16(0x162, 1);
    PutName(r, 0x180, names.exportDll, 0x20);
    PutName(r, 0x1A0, names.exportFunctions[0], 0x20);
    PutName(r, 0x1C0, names.exportFunctions[1], 0x40);

    // A debug directory entry locates its data twice, by RVA and by file offset, so the section's
    // place in the file is needed here. The index 1 follows the order of the AddSection calls.
    const uint32_t rdataFile = b.SectionFileOffset(1);
    r.Put32(0x200 + 12, 2);  // Type: CodeView
    // 4 bytes of signature, 16 of GUID, 4 of age and 6 for "x.pdb" with its terminator make 30.
    r.Put32(0x200 + 16, 30);  // SizeOfData
    r.Put32(0x200 + 20, 0x2220);
    r.Put32(0x200 + 24, rdataFile + 0x220);
    r.PutStr(0x220, "RSDS", false);
    for (uint8_t i = 0; i < 16; ++i) r.Put8(0x224 + i, static_cast<uint8_t>(0x11 * i));
    r.Put32(0x234, 1);  // age
    r.PutStr(0x238, "x.pdb");
    if (pe32plus) {
        // The end address is exclusive: 0x1000 to 0x1002 covers the first two code bytes.
        r.Put32(0x280, 0x1000);  // begin, end, unwind information
        r.Put32(0x284, 0x1002);
        r.Put32(0x288, 0x22A0);
        r.Put32(0x2A0, 0x00000001);  // version 1, no prologue, no codes
    }

    // .rsrc: a named type, one id, one language, one data entry.
    Bytes& s = rsrc.content;
    s.Put16(0x0C, 1);  // one named entry
    // In a resource entry the high bit of the first word marks a name string, and that of the
    // second a subdirectory; the rest is an offset from the section start. The path runs from the
    // root at 0 through 0x18 and 0x30 to the data entry at 0x48, whose offset has the bit clear.
    s.Put32(0x10, 0x80000000u | 0x60);
    s.Put32(0x14, 0x80000000u | 0x18);
    s.Put16(0x18 + 0x0E, 1);  // one id entry
    s.Put32(0x28, 1);
    s.Put32(0x2C, 0x80000000u | 0x30);
    s.Put16(0x30 + 0x0E, 1);
    s.Put32(0x40, 0x409);
    s.Put32(0x44, 0x48);
    s.Put32(0x48, 0x3080);  // the data, by RVA
    s.Put32(0x4C, 4);
    // The length word is at 0x60 and the characters start at 0x62, so 15 two-byte units end
    // exactly at 0x80, where the data begins. The string is counted and needs no terminator.
    if (names.resourceType.size() > 15) throw std::length_error("resource type name too long");
    s.Put16(0x60, static_cast<uint16_t>(names.resourceType.size()));
    for (size_t i = 0; i < names.resourceType.size(); ++i) {
        s.Put16(0x62 + 2 * i, static_cast<uint16_t>(names.resourceType[i]));
    }
    s.PutStr(0x80, "abcd", false);

    // .reloc: one block with one fix-up and one padding entry.
    Bytes& f = reloc.content;
    // The top four bits of a fix-up are its type, 10 for 64-bit and 3 for 32-bit addresses, and
    // the low twelve the offset in the page, here 0x1010. The block size of 12 counts its 8-byte
    // header and both entries.
    f.U32(0x1000).U32(12).U16(static_cast<uint16_t>((pe32plus ? 0xA000 : 0x3000) | 0x010)).U16(0);

    // A certificate after the sections.
    b.overlay.U32(16).U16(0x0200).U16(0x0002).U32(0x30820000).U32(0);

    b.SetDataDirectory(0, 0x2100, 0xE0);
    b.SetDataDirectory(1, 0x2000, 0x28);
    b.SetDataDirectory(2, 0x3000, 0x84);
    if (pe32plus) b.SetDataDirectory(3, 0x2280, 12);
    // The certificate directory holds a file offset where the others hold RVAs. It is asked for
    // after the sections are filled, because the overlay follows them.
    b.SetDataDirectory(4, b.OverlayOffset(), 16);
    b.SetDataDirectory(5, 0x4000, 12);
    b.SetDataDirectory(6, 0x2200, 28);
    b.SetDataDirectory(12, 0x2060, 2 * thunk);
    return b.Build();
}

Bytes ObjectWithSymbols(uint16_t machine, const ObjectNames& names) {
    ObjectBuilder o(machine);
    o.timeDateStamp = 0x5F000000;
    auto& text = o.AddSection(names.section, 0x60500020);
    // The call opcode is at offset 3, so its four-byte operand at 4 is what the relocation below
    // patches. The length of 10 is repeated in the section's and the function's auxiliary records.
    text.content.Append({0x55, 0x89, 0xE5, 0xE8, 0, 0, 0, 0, 0x5D, 0xC3});
    auto& data = o.AddSection(".data", 0xC0300040);
    data.content.Str("hello");
    auto& bss = o.AddSection(".bss", 0xC0300080);
    bss.noRawData = true;

    o.AddSymbol(".file", 0, -2, 0, 103, FileAux("sample.c"));
    o.AddSymbol(names.section, 0, 1, 0, 3, {SectionAux(10, 1, 3)});
    // The returned indexes are kept for the relocation and line numbers: auxiliary records also
    // take slots in the symbol table, so counting the calls would give wrong numbers.
    uint32_t function = o.AddSymbol(names.function, 0, 1, 0x20, 2, {FunctionAux(0, 10, 0, 0)});
    uint32_t external = o.AddSymbol(names.external, 0, 0, 0x20, 2);
    o.AddSymbol(".data", 0, 2, 0, 3, {SectionAux(6, 0, 0)});

    // Types 4 and 0x14 are the 32-bit PC-relative relocations of x64 and i386.
    text.relocations.push_back({4, external, static_cast<uint16_t>(machine == 0x8664 ? 4 : 0x14)});
    text.lineNumbers = {{function, 0}, {3, 2}, {8, 3}};
    return o.Build();
}

Bytes ArchiveWithMembers(const ArchiveNames& names) {
    ObjectNames secondObject = names.object;
    secondObject.function = names.symbols[1];
    ObjectNames firstObject = names.object;
    firstObject.function = names.symbols[0];
    Bytes objA = ObjectWithSymbols(0x014C, firstObject);
    Bytes objB = ObjectWithSymbols(0x014C, secondObject);

    Bytes importData;
    // The NUL is added as a one-character string because a "\0" literal would append nothing. Str
    // writes the last terminator, which the size field below counts with its + 1.
    std::string importStrings = names.symbols[0] + std::string(1, '\0') + "KERNEL32.dll";
    importData.U16(0).U16(0xFFFF).U16(0).U16(0x014C).U32(0);
    importData.U32(static_cast<uint32_t>(importStrings.size() + 1)).U16(1).U16(4);
    importData.Str(importStrings);

    // The linker members hold the offsets of the object members' headers: build once to
    // learn them, then again with them.
    uint32_t offsets[2] = {0, 0};
    Bytes result;
    // The second pass can rely on the offsets of the first because they are fixed-width fields:
    // filling them in changes no member's size, so nothing moves.
    for (int pass = 0; pass < 2; ++pass) {
        Bytes first;
        // The first linker member is big-endian and gives one offset per symbol. The second is
        // little-endian and lists the member offsets once, then a 1-based index into them for each
        // symbol.
        first.BE32(2).BE32(offsets[0]).BE32(offsets[1]);
        first.Str(names.symbols[0]).Str(names.symbols[1]);
        Bytes second;
        second.U32(2).U32(offsets[0]).U32(offsets[1]).U32(2).U16(1).U16(2);
        second.Str(names.symbols[0]).Str(names.symbols[1]);
        Bytes longNames;
        longNames.Str(names.longMember);

        ArchiveBuilder a;
        a.AddMember("/", first, names.date);
        a.AddMember("/", second, names.date);
        a.AddMember("//", longNames, names.date);
        // "/0" refers to offset 0 of the long names member, where the only long name begins.
        uint32_t atA = a.AddMember("/0", objA, names.date);
        uint32_t atB = a.AddMember(names.shortMember, objB, names.date);
        a.AddMember("KERNEL32.dll/", importData, names.date);
        offsets[0] = atA;
        offsets[1] = atB;
        result = a.Build();
    }
    if (!names.userId.empty()) {
        // Every member header's UserID field.
        size_t at = 8;
        // Steps from header to header, starting after the 8-byte magic. A value over six
        // characters is cut and a shorter one padded with blanks, as the field has a fixed width.
        while (at + 60 <= result.size()) {
            for (size_t i = 0; i < 6; ++i) {
                result[at + 28 + i] = i < names.userId.size() ? names.userId[i] : ' ';
            }
            // The size is ten characters of blank-padded decimal text with no terminator, so it is
            // copied out by length before being parsed.
            size_t size = std::stoul(std::string(reinterpret_cast<const char*>(result.data()) + at + 48, 10));
            // Member data is padded to an even length: a size of 5 moves on by 60 + 5 + 1 = 66.
            at += 60 + size + (size & 1);
        }
    }
    return result;
}

Bytes SeparateDebugFile() {
    Bytes f;
    f.U16(0x4944).U16(0).U16(0x014C).U16(0x0102);
    f.U32(0x5F000000).U32(0).U32(0x400000).U32(0x3000);
    f.U32(1).U32(8).U32(2 * 28).U32(0x1000).U32(0).U32(0);
    f.Field(".text", 8, '\0').U32(0x10).U32(0x1000).U32(0x10).U32(0).U32(0).U32(0);
    f.U16(0).U16(0).U32(0x60000020);
    f.Str("_main").Zeros(2);  // 8 bytes of exported names
    // The header takes 48 bytes, the section header 40 and the exported names 8, so the directory
    // starts at 96. Its two 28-byte entries put the COFF data at 152, and that data's 54 bytes
    // (header, one symbol, string table size) put the CodeView data at 206. The blocks below must
    // be written in this order and at these sizes for the pointers to hold.
    const uint32_t debugDirectory = static_cast<uint32_t>(f.size());
    const uint32_t coff = debugDirectory + 2 * 28;
    const uint32_t coffSize = 32 + 18 + 4;
    const uint32_t codeView = coff + coffSize;
    f.U32(0).U32(0).U16(0).U16(0).U32(1).U32(coffSize).U32(0).U32(coff);
    f.U32(0).U32(0).U16(0).U16(0).U32(2).U32(22).U32(0).U32(codeView);
    // COFF symbols header, one symbol, an empty string table.
    f.U32(1).U32(32).U32(0).U32(0).U32(0x1000).U32(0x100F).U32(0).U32(0);
    f.Field("_main", 8, '\0').U32(0).U16(1).U16(0x20).U8(2).U8(0);
    f.U32(4);
    // CodeView NB10: signature, offset, time stamp, age, PDB name.
    f.Str("NB10", false).U32(0).U32(0x5F000000).U32(1).Str("x.pdb");
    return f;
}

// Every entry of one level points to the same directory of the next, so the bytes grow with the
// sum of the counts but the paths with their product: 8 types, 10 names and 10 languages need 26
// entries and give 800 leaves. Each count must fit in 16 bits, as the directory headers store it
// so.
Bytes SharedResourceDirectoryImage(uint32_t types, uint32_t names, uint32_t languages,
                                   uint16_t nameUnits) {
    constexpr uint32_t kRva = 0x2000;
    constexpr uint32_t kDirectory = 0x80000000;
    constexpr uint32_t kKinds[] = {16, 24, 4, 5, 9, 11, 14, 12};
    // Each level is a 16-byte header and 8 bytes per entry; with 8 types the name directory is at
    // 16 + 64 = 80. The writes below follow the order of these offsets.
    const uint32_t nameDir = 16 + 8 * types;
    const uint32_t languageDir = nameDir + 16 + 8 * names;
    const uint32_t dataEntry = languageDir + 16 + 8 * languages;
    const uint32_t nameString = dataEntry + 16;
    const uint32_t data = nameString + 2 + 2 * nameUnits;
    auto directory = [](Bytes& b, uint16_t named, uint16_t ids) {
        b.U32(0).U32(0).U16(0).U16(0).U16(named).U16(ids);
    };
    Bytes r;
    directory(r, 0, static_cast<uint16_t>(types));
    // Type ids repeat after the eighth.
    for (uint32_t i = 0; i < types; ++i) r.U32(kKinds[i % 8]).U32(kDirectory | nameDir);
    directory(r, static_cast<uint16_t>(names), 0);
    for (uint32_t i = 0; i < names; ++i) r.U32(kDirectory | nameString).U32(kDirectory | languageDir);
    directory(r, 0, static_cast<uint16_t>(languages));
    for (uint32_t i = 0; i < languages; ++i) r.U32(0x409 + i).U32(dataEntry);
    r.U32(kRva + data).U32(4).U32(0).U32(0);
    r.U16(nameUnits);
    // Every third unit is a control character, starting with the first.
    for (uint16_t i = 0; i < nameUnits; ++i) r.U16(i % 3 == 0 ? 0x0001 : u'N');
    // These four zero bytes are the data of every leaf.
    r.U32(0);
    ImageBuilder b(false);
    b.AddSection(".text", 0x1000, 0x60000020).content.Append({0xC3});
    auto& rsrc = b.AddSection(".rsrc", kRva, 0x40000040);
    rsrc.content = r;
    b.SetDataDirectory(2, kRva, static_cast<uint32_t>(r.size()));
    return b.Build();
}

}  // namespace tarsel::test
