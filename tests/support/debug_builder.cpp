// Builds separate debug files and CodeView data in the layouts described in debug_builder.h.
#include "support/debug_builder.h"

#include "support/object_builder.h"

namespace tarsel::test {
namespace {
// These sizes have to equal what Build writes field by field, because offsets are computed from
// them and not from the buffer.
constexpr uint32_t kHeaderSize = 48;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kEntrySize = 28;
uint32_t AlignUp(uint32_t v, uint32_t a) {
    // 5 with alignment 4 gives 8 / 4 * 4 = 8, and a multiple stays as it is. `a` must not be zero.
    return (v + a - 1) / a * a;
}
}  // namespace

uint32_t DebugFileBuilder::DirectoryOffset() const {
    // The exported names are not padded, so the directory can start at any offset; the alignment
    // is applied after it, in DataOffset.
    return kHeaderSize + kSectionHeaderSize * static_cast<uint32_t>(sections.size()) +
           static_cast<uint32_t>(exportedNames.size());
}

uint32_t DebugFileBuilder::DataOffset(size_t entry) const {
    // Adds up the entries before the one asked for, each rounded to 4 bytes. A later section, name
    // or entry moves the result, so ask once everything has been added.
    uint32_t at =
        AlignUp(DirectoryOffset() + kEntrySize * static_cast<uint32_t>(entries.size()), 4);
    for (size_t i = 0; i < entry; ++i)
        at = AlignUp(at + static_cast<uint32_t>(entries[i].data.size()), 4);
    return at;
}

Bytes DebugFileBuilder::Build() const {
    Bytes f;
    // An override changes the size stated in the header. The entries are all written regardless,
    // so DataOffset stays right.
    uint32_t dirSize = debugDirectorySize >= 0 ? static_cast<uint32_t>(debugDirectorySize)
                                               : kEntrySize * static_cast<uint32_t>(entries.size());
    f.U16(0x4944).U16(flags).U16(machine).U16(characteristics);
    f.U32(timeDateStamp).U32(checkSum).U32(imageBase).U32(sizeOfImage);
    f.U32(static_cast<uint32_t>(sections.size())).U32(static_cast<uint32_t>(exportedNames.size()));
    f.U32(dirSize).U32(sectionAlignment).U32(0).U32(0);
    // Raw pointers start at 0x400 and advance by the size rounded up to 0x200: after a section of
    // 0x201 bytes comes 0x800. They describe the image; no section contents are written to this
    // file.
    uint32_t raw = 0x400;
    for (const auto& s : sections) {
        f.Field(s.name, 8, '\0');
        f.U32(s.size).U32(s.virtualAddress).U32(s.size).U32(raw).U32(0).U32(0).U16(0).U16(0);
        f.U32(s.characteristics);
        raw += AlignUp(s.size, 0x200);
    }
    f.Append(exportedNames);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // An override changes the pointer in the directory, while the data still goes to
        // DataOffset(i).
        uint32_t ptr =
            e.pointerToRawData >= 0 ? static_cast<uint32_t>(e.pointerToRawData) : DataOffset(i);
        f.U32(e.characteristics).U32(e.timeDateStamp).U16(e.majorVersion).U16(e.minorVersion);
        f.U32(e.type).U32(static_cast<uint32_t>(e.data.size())).U32(e.addressOfRawData).U32(ptr);
    }
    // PutBytes fills the alignment gaps with zeros. The directory has to be complete by now, since
    // the writes above append at the end of the buffer.
    for (size_t i = 0; i < entries.size(); ++i) f.PutBytes(DataOffset(i), entries[i].data.span());
    return f;
}

Bytes CoffSymbolsData(const ObjectBuilder& object, const Bytes& lineNumbers,
                      uint32_t numberOfLinenumbers) {
    Bytes obj = object.Build();
    Bytes symbols;
    // Takes everything from the symbol table to the end of the object, which brings the string
    // table along directly behind the symbols.
    symbols.Append(std::span<const uint8_t>(obj.vec()).subspan(object.SymbolTableOffset()));
    constexpr uint32_t kCoffHeaderSize = 32;
    Bytes d;
    d.U32(object.RecordCount()).U32(kCoffHeaderSize);
    // The count comes from the caller and not from the size of `lineNumbers`, so the two can be
    // made to disagree. The offset is where line numbers would start even when there are none.
    d.U32(numberOfLinenumbers).U32(kCoffHeaderSize + static_cast<uint32_t>(symbols.size()));
    d.U32(0x1000).U32(0x1FFF).U32(0x2000).U32(0x2FFF);
    d.Append(symbols).Append(lineNumbers);
    return d;
}

uint32_t CodeViewBuilder::SubsectionOffset(size_t i) const {
    // Skips the 4-byte signature and the 4-byte directory offset. A first subsection of 5 bytes
    // ends at 13, so the second starts at 16.
    uint32_t at = 8;
    for (size_t k = 0; k < i; ++k)
        at = AlignUp(at + static_cast<uint32_t>(subsections[k].data.size()), 4);
    return at;
}

uint32_t CodeViewBuilder::DirectoryOffset() const {
    // One past the last subsection is the aligned end of them all, where the directory goes.
    return SubsectionOffset(subsections.size());
}

Bytes CodeViewBuilder::Build() const {
    Bytes b;
    b.Field(signature, 4, '\0').U32(DirectoryOffset());
    for (size_t i = 0; i < subsections.size(); ++i) {
        b.PutBytes(SubsectionOffset(i), subsections[i].data.span());
    }
    // The last subsection may end unaligned, and the directory is appended at the end of the
    // buffer. Without this padding it would start before the offset written in the header.
    b.Grow(DirectoryOffset());
    uint32_t count =
        cDir >= 0 ? static_cast<uint32_t>(cDir) : static_cast<uint32_t>(subsections.size());
    // 16 is the size of this directory header and 12 that of an entry below. Only the count
    // follows cDir; the entries written stay those of `subsections`.
    b.U16(16).U16(12).U32(count).U32(0).U32(0);
    for (size_t i = 0; i < subsections.size(); ++i) {
        const Subsection& s = subsections[i];
        b.U16(s.type)
            .U16(s.iMod)
            .U32(SubsectionOffset(i))
            .U32(static_cast<uint32_t>(s.data.size()));
    }
    return b;
}

Bytes CodeViewBuilder::Module(uint16_t ovlNumber, uint16_t iLib,
                              const std::vector<SegInfo>& segments, const std::string& style,
                              const std::string& name) {
    Bytes b;
    b.U16(ovlNumber).U16(iLib).U16(static_cast<uint16_t>(segments.size())).Field(style, 2);
    for (const auto& s : segments) b.U16(s.seg).U16(0).U32(s.off).U32(s.cbSeg);
    // The length is a single byte, so names must be at most 255 bytes long. The same holds for the
    // symbol names below.
    b.U8(static_cast<uint8_t>(name.size())).Str(name, false);
    return b;
}

Bytes CodeViewBuilder::SegMap(uint16_t cSegLog, const std::vector<SegMapDesc>& descriptors) {
    Bytes b;
    // The first count is taken from the descriptors; cSegLog is the caller's and may differ. Each
    // descriptor is 20 bytes.
    b.U16(static_cast<uint16_t>(descriptors.size())).U16(cSegLog);
    for (const auto& d : descriptors) {
        b.U16(d.flags).U16(d.ovl).U16(d.group).U16(d.frame).U16(d.iSegName).U16(d.iClassName);
        b.U32(d.offset).U32(d.cbSeg);
    }
    return b;
}

Bytes CodeViewBuilder::GlobalPub(const Bytes& records, int64_t cbSymbol) {
    Bytes b;
    b.U16(10).U16(12);
    // The records start 16 bytes in, after this header. An override changes the stated size alone.
    b.U32(cbSymbol >= 0 ? static_cast<uint32_t>(cbSymbol) : static_cast<uint32_t>(records.size()));
    b.U32(0).U32(0);
    b.Append(records);
    return b;
}

Bytes CodeViewBuilder::Record(uint16_t rectyp, const Bytes& body) {
    Bytes b;
    // The length counts the type field but not itself: a 10-byte body gives 12, and the next
    // record starts 14 bytes on. No padding is added, so a body that needs alignment has to bring
    // it.
    b.U16(static_cast<uint16_t>(body.size() + 2)).U16(rectyp).Append(body);
    return b;
}

Bytes CodeViewBuilder::DataSymbol(uint16_t rectyp, uint16_t seg, uint32_t off, uint16_t typind,
                                  const std::string& name) {
    Bytes body;
    // The type index is 16 bits wide and follows the segment; in NewPublicSymbol it is 32 bits
    // wide and comes first.
    body.U32(off).U16(seg).U16(typind).U8(static_cast<uint8_t>(name.size())).Str(name, false);
    return Record(rectyp, body);
}

Bytes CodeViewBuilder::NewPublicSymbol(uint16_t seg, uint32_t off, uint32_t typind,
                                       const std::string& name) {
    Bytes body;
    body.U32(typind).U32(off).U16(seg).U8(static_cast<uint8_t>(name.size())).Str(name, false);
    return Record(0x1009, body);
}

}  // namespace tarsel::test
