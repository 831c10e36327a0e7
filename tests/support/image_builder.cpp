// Builds test images in the layout described in image_builder.h.
#include "support/image_builder.h"

namespace tarsel::test {
namespace {
// Turns the builder's fields and section list into file bytes. File positions are not stored but
// recomputed from the current sections by the offset methods, which Build and the tests share, so
// both agree on where each part lies. Build writes headers first, then each section's header and
// data, and finally the overlay. Checksum stamping works on the finished bytes and must come after
// any other patch to them.
constexpr uint32_t kFileAlignment = 0x200;
uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }
}  // namespace

ImageBuilder::ImageBuilder(bool pe32plus)
    : machine(pe32plus ? 0x8664 : 0x014C),
      magic(pe32plus ? 0x20B : 0x10B),
      imageBase(pe32plus ? 0x140000000ull : 0x400000ull),
      pe32plus_(pe32plus) {}

// Any non-negative override is used as it stands, even 0. It moves the section table, while the
// data directories keep their fixed offsets.
uint32_t ImageBuilder::OptionalHeaderSize() const {
    return sizeOfOptionalHeader >= 0 ? static_cast<uint32_t>(sizeOfOptionalHeader)
                                     : (pe32plus_ ? 240u : 224u);
}

ImageBuilder::Section& ImageBuilder::AddSection(const std::string& name, uint32_t va,
                                                uint32_t ch) {
    Section s;
    s.name = name;
    s.virtualAddress = va;
    s.characteristics = ch;
    sections_.push_back(std::move(s));
    return sections_.back();
}

// `index` must be below 16; it is not checked.
void ImageBuilder::SetDataDirectory(unsigned index, uint32_t rva, uint32_t size) {
    dataDirectory_[index][0] = rva;
    dataDirectory_[index][1] = size;
}

// The 24 bytes are the 4-byte signature plus the 20-byte file header. For PE32+ with the default
// ntOffset, section 0's header is at 0x80 + 24 + 240 = 0x188. Passing the section count gives the
// end of the table.
uint32_t ImageBuilder::SectionHeaderOffset(size_t i) const {
    return ntOffset + 24 + OptionalHeaderSize() + 40 * static_cast<uint32_t>(i);
}

// Depends on the total section count: with default headers, three sections leave the first data at
// 0x200, but a fourth pushes the table past that and moves it to 0x400. Ask for offsets only after
// adding every section.
uint32_t ImageBuilder::SectionFileOffset(size_t i) const {
    uint32_t at = AlignUp(SectionHeaderOffset(sections_.size()), kFileAlignment);
    for (size_t k = 0; k < i && k < sections_.size(); ++k) {
        const Section& s = sections_[k];
        if (s.rawPointer == 0) continue;
        uint32_t raw = s.rawSize >= 0 ? static_cast<uint32_t>(s.rawSize)
                                      : AlignUp(static_cast<uint32_t>(s.content.size()), kFileAlignment);
        at += AlignUp(raw, kFileAlignment);
    }
    return at;
}

uint32_t ImageBuilder::OverlayOffset() const { return SectionFileOffset(sections_.size()); }

Bytes ImageBuilder::Build() const {
    Bytes f;
    // DOS header: "MZ" and e_lfanew.
    f.Put16(0, 0x5A4D);
    f.Put32(0x3C, ntOffset);
    f.PutBytes(kNtOffset, dosStub.span());
    // NT headers.
    uint32_t nt = ntOffset;
    f.Put32(nt, 0x00004550);
    f.Put16(nt + 4, machine);
    f.Put16(nt + 6, static_cast<uint16_t>(sections_.size()));
    f.Put32(nt + 8, timeDateStamp);
    f.Put32(nt + 12, pointerToSymbolTable);
    f.Put32(nt + 16, numberOfSymbols);
    f.Put16(nt + 20, static_cast<uint16_t>(OptionalHeaderSize()));
    f.Put16(nt + 22, characteristics);
    uint32_t oh = nt + 24;
    f.Put16(oh + 0, magic);
    f.Put32(oh + 16, addressOfEntryPoint);
    // PE32+ widens ImageBase to 64 bits starting at 24, where PE32 has BaseOfData; PE32 keeps just
    // the low 32 bits at 28.
    if (pe32plus_) {
        f.Put64(oh + 24, imageBase);
    } else {
        f.Put32(oh + 28, static_cast<uint32_t>(imageBase));
    }
    f.Put32(oh + 32, 0x1000);           // SectionAlignment
    f.Put32(oh + 36, kFileAlignment);   // FileAlignment
    f.Put32(oh + 60, AlignUp(SectionHeaderOffset(sections_.size()), kFileAlignment));
    f.Put32(oh + 64, checkSum);
    f.Put16(oh + 68, subsystem);
    f.Put16(oh + 70, dllCharacteristics);
    // PE32+ has four 8-byte stack and heap sizes where PE32 has 4-byte ones, hence the 16 bytes
    // between 92 and 108.
    f.Put32(oh + (pe32plus_ ? 108 : 92), numberOfRvaAndSizes);
    // All 16 entries are written whatever numberOfRvaAndSizes says. Section headers follow later,
    // so a small sizeOfOptionalHeader lets them overwrite entries.
    for (unsigned i = 0; i < 16; ++i) {
        f.Put32(DataDirectoryOffset(i), dataDirectory_[i][0]);
        f.Put32(DataDirectoryOffset(i) + 4, dataDirectory_[i][1]);
    }
    uint32_t sizeOfImage = 0x1000;
    // Section headers and raw data.
    for (size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        uint32_t h = SectionHeaderOffset(i);
        // Longer names are cut at 8 bytes and shorter ones zero-padded; a name of exactly 8 has no
        // terminator.
        for (size_t k = 0; k < 8; ++k) f.Put8(h + k, k < s.name.size() ? s.name[k] : 0);
        uint32_t vsize = s.virtualSize >= 0 ? static_cast<uint32_t>(s.virtualSize)
                                            : static_cast<uint32_t>(s.content.size());
        uint32_t raw = s.rawSize >= 0 ? static_cast<uint32_t>(s.rawSize)
                                      : AlignUp(static_cast<uint32_t>(s.content.size()), kFileAlignment);
        uint32_t ptr = s.rawPointer >= 0 ? static_cast<uint32_t>(s.rawPointer) : SectionFileOffset(i);
        if (s.rawPointer == 0) raw = s.rawSize >= 0 ? raw : 0;
        f.Put32(h + 8, vsize);
        f.Put32(h + 12, s.virtualAddress);
        f.Put32(h + 16, raw);
        f.Put32(h + 20, ptr);
        f.Put32(h + 36, s.characteristics);
        // An explicit nonzero rawPointer changes only the header field; the content still goes to
        // SectionFileOffset(i).
        if (s.rawPointer != 0) {
            f.PutBytes(SectionFileOffset(i), s.content.span());
            f.Grow(SectionFileOffset(i) + AlignUp(raw, kFileAlignment));
        }
        // A zero virtual size falls back to the raw size. Address 0x2000 with 0x10 bytes ends at
        // 0x3000; the largest end wins, so section order does not matter.
        uint32_t end = AlignUp(s.virtualAddress + (vsize ? vsize : raw), 0x1000);
        if (end > sizeOfImage) sizeOfImage = end;
    }
    f.Put32(oh + 56, sizeOfImage);
    f.Grow(OverlayOffset());
    f.PutBytes(OverlayOffset(), overlay.span());
    return f;
}

void StampChecksum(Bytes& image) {
    uint32_t lfanew = image[0x3C] | (image[0x3D] << 8) | (image[0x3E] << 16) |
                      (static_cast<uint32_t>(image[0x3F]) << 24);
    // CheckSum is at offset 64 in both formats, so no format test is needed: with e_lfanew 0x80
    // the field is at 0xD8.
    size_t field = lfanew + 24 + 64;
    image.Put32(field, 0);
    uint32_t sum = 0;
    for (size_t i = 0; i < image.size(); i += 2) {
        uint32_t word = image[i];
        // In a file of odd length the last byte counts as a word with a zero high byte.
        if (i + 1 < image.size()) word |= static_cast<uint32_t>(image[i + 1]) << 8;
        sum += word;
        // The carry is added back in: 0xFFFF + 2 = 0x10001 folds to 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    image.Put32(field, (sum & 0xFFFF) + static_cast<uint32_t>(image.size()));
}

}  // namespace tarsel::test
