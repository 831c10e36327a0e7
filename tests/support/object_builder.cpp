// Builds test objects and archives in the layout described in object_builder.h.
#include "support/object_builder.h"

#include <algorithm>

namespace tarsel::test {

AuxRecord FunctionAux(uint32_t tagIndex, uint32_t totalSize, uint32_t pointerToLinenumber,
                      uint32_t pointerToNextFunction) {
    Bytes b;
    // Four 4-byte fields and one 2-byte field make exactly 18 bytes. The copy below has no bounds
    // check, so the total must not exceed the record size.
    b.U32(tagIndex).U32(totalSize).U32(pointerToLinenumber).U32(pointerToNextFunction).U16(0);
    AuxRecord r{};
    std::copy(b.vec().begin(), b.vec().end(), r.begin());
    return r;
}

AuxRecord SectionAux(uint32_t length, uint16_t relocations, uint16_t linenumbers,
                     uint16_t number) {
    Bytes b;
    b.U32(length).U16(relocations).U16(linenumbers).U32(0).U16(number).U8(0).Zeros(3);
    AuxRecord r{};
    std::copy(b.vec().begin(), b.vec().end(), r.begin());
    return r;
}

std::vector<AuxRecord> FileAux(const std::string& name) {
    std::vector<AuxRecord> out;
    // Rounds up to whole records, with at least one for an empty name. A name of 18 characters
    // fills one record with no NUL, and 19 characters take two.
    size_t n = std::max<size_t>(1, (name.size() + 17) / 18);
    for (size_t i = 0; i < n; ++i) {
        AuxRecord r{};
        for (size_t k = 0; k < 18 && i * 18 + k < name.size(); ++k) r[k] = name[i * 18 + k];
        out.push_back(r);
    }
    return out;
}

ObjectBuilder::Section& ObjectBuilder::AddSection(const std::string& name, uint32_t ch) {
    Section s;
    s.name = name;
    s.characteristics = ch;
    sections_.push_back(std::move(s));
    // The deque keeps this reference valid while more sections are added, so tests can hold
    // several at once.
    return sections_.back();
}

uint32_t ObjectBuilder::AddSymbol(const std::string& name, uint32_t value, int32_t sectionNumber,
                                  uint16_t type, uint8_t storageClass,
                                  std::vector<AuxRecord> aux) {
    // Indexes count auxiliary records too: after a first symbol with one auxiliary record, the
    // next symbol gets index 2. Relocations have to use these numbers.
    uint32_t index = recordCount_;
    recordCount_ += 1 + static_cast<uint32_t>(aux.size());
    symbols_.push_back({name, value, sectionNumber, type, storageClass, std::move(aux)});
    return index;
}

// Repeats the body layout that Build produces, so a change to one must be made in the other. The
// result shifts when section data, relocations or line numbers are added later.
uint32_t ObjectBuilder::SymbolTableOffset() const {
    uint32_t at = HeaderSize() + 40 * static_cast<uint32_t>(sections_.size());
    for (const auto& s : sections_) {
        if (!s.noRawData) at += static_cast<uint32_t>(s.content.size());
        at += 10 * static_cast<uint32_t>(s.relocations.size());
        at += 6 * static_cast<uint32_t>(s.lineNumbers.size());
    }
    return at;
}

Bytes ObjectBuilder::Build() const {
    Bytes strings;  // the string table after its size field
    auto longName = [&strings](const std::string& n) {
        // Offsets count the table's own 4-byte size field, so the first long name is at 4 and a
        // section header refers to it as "/4".
        uint32_t off = 4 + static_cast<uint32_t>(strings.size());
        strings.Str(n);
        return off;
    };

    Bytes f;
    if (bigObj) {
        static const uint8_t kClassId[16] = {0xC7, 0xA1, 0xBA, 0xD1, 0xEE, 0xBA, 0xA9, 0x4B,
                                             0xAF, 0x20, 0xFA, 0xF6, 0x6A, 0xA4, 0xDC, 0xB8};
        f.U16(0).U16(0xFFFF).U16(2).U16(machine).U32(timeDateStamp);
        f.Append(std::span<const uint8_t>(kClassId, 16));
        f.U32(0).U32(0).U32(0).U32(0).U32(static_cast<uint32_t>(sections_.size()));
        f.U32(writeSymbolTable ? SymbolTableOffset() : 0).U32(recordCount_);
    } else {
        f.U16(machine).U16(static_cast<uint16_t>(sections_.size())).U32(timeDateStamp);
        // With writeSymbolTable off only the pointer becomes 0; the record count and the symbol
        // records are still written.
        f.U32(writeSymbolTable ? SymbolTableOffset() : 0).U32(recordCount_).U16(0);
        f.U16(characteristics);
    }

    // Tracks the file position of the next byte of body. The headers go straight to f while the
    // data collects in body, which is appended once all headers are written.
    uint32_t at = HeaderSize() + 40 * static_cast<uint32_t>(sections_.size());
    Bytes body;
    for (const auto& s : sections_) {
        std::string name = s.name;
        if (name.size() > 8) name = "/" + std::to_string(longName(name));
        f.Field(name, 8, '\0');
        f.U32(s.physicalAddress).U32(s.virtualAddress);
        uint32_t raw = static_cast<uint32_t>(s.content.size());
        f.U32(raw);
        // noRawData zeroes the pointer but leaves the size field above at the content's length, as
        // a .bss section needs. An empty section without the flag still gets the current position.
        uint32_t rawPtr = (s.noRawData || raw == 0) ? (s.noRawData ? 0 : at) : at;
        f.U32(rawPtr);
        if (!s.noRawData) {
            body.Append(s.content);
            at += raw;
        }
        uint32_t relPtr = s.relocations.empty() ? 0 : at;
        at += 10 * static_cast<uint32_t>(s.relocations.size());
        uint32_t linePtr = s.lineNumbers.empty() ? 0 : at + 0;
        for (const auto& r : s.relocations) body.U32(r.virtualAddress).U32(r.symbolTableIndex).U16(r.type);
        at += 6 * static_cast<uint32_t>(s.lineNumbers.size());
        for (const auto& l : s.lineNumbers) body.U32(l.symbolIndexOrAddress).U16(l.line);
        f.U32(relPtr).U32(linePtr);
        f.U16(static_cast<uint16_t>(s.relocations.size()));
        f.U16(static_cast<uint16_t>(s.lineNumbers.size()));
        f.U32(s.characteristics);
    }
    f.Append(body);

    for (const auto& sym : symbols_) {
        if (sym.name.size() > 8) {
            // Four zero bytes mark the name field as a string table offset. A name of exactly 8
            // characters is stored inline with no NUL.
            f.U32(0).U32(longName(sym.name));
        } else {
            f.Field(sym.name, 8, '\0');
        }
        f.U32(sym.value);
        if (bigObj) {
            f.U32(static_cast<uint32_t>(sym.sectionNumber));
        } else {
            // Negative section numbers keep their meaning at either width: -1 becomes 0xFFFF here
            // and 0xFFFFFFFF in a bigobj.
            f.U16(static_cast<uint16_t>(sym.sectionNumber));
        }
        f.U16(sym.type).U8(sym.storageClass).U8(static_cast<uint8_t>(sym.aux.size()));
        for (const auto& a : sym.aux) {
            f.Append(std::span<const uint8_t>(a.data(), a.size()));
            if (bigObj) f.U16(0);
        }
    }
    // Added after all the long names, so the offsets already handed out stay valid.
    strings.Append(extraStrings);
    f.U32(4 + static_cast<uint32_t>(strings.size()));
    f.Append(strings);
    return f;
}

Bytes ShortImportMember::Build() const {
    Bytes names;
    names.Str(symbol).Str(dll);
    if (!exportName.empty()) names.Str(exportName);
    Bytes b;
    b.U16(0).U16(0xFFFF).U16(0).U16(machine).U32(timeDateStamp);
    b.U32(static_cast<uint32_t>(names.size())).U16(ordinalOrHint);
    // The type takes bits 0-1 and the name type bits 2-4, so data (1) imported by name (1) gives
    // 5.
    b.U16(static_cast<uint16_t>((type & 3) | ((nameType & 7) << 2)));
    b.Append(names);
    return b;
}

uint32_t ArchiveBuilder::AddMember(const std::string& name, const Bytes& data,
                                   const std::string& date, const std::string& size) {
    uint32_t offset = static_cast<uint32_t>(file_.size());
    file_.Field(name, 16).Field(date, 12).Field("", 6).Field("", 6).Field("0", 8);
    // An override changes only the text of the field; the data and the fill byte follow the real
    // length.
    file_.Field(size.empty() ? std::to_string(data.size()) : size, 10);
    file_.U8('`').U8('\n');
    file_.Append(data);
    // Keeps each header on an even offset. A 5-byte member at offset 8 takes 60 + 5 + 1 bytes, so
    // the next header starts at 74.
    if (data.size() % 2) file_.U8('\n');
    return offset;
}

}  // namespace tarsel::test
