// The fields of IMAGE_LOAD_CONFIG_DIRECTORY32/64 in the order the report shows them, as the
// published layout places them in each width, and a reader that takes a field as its part
// of the directory bounds it: the fixed fields wherever the file holds them, the later ones
// only when they lie wholly inside the directory's own Size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/byte_view.h"
#include "image/fixed_fields.h"
#include "image/image_width.h"

namespace tarsel {

// Which report shows a field, and what bounds it.
enum class LoadConfigPart : uint8_t {
    Size,         // the directory's Size: shown with --modern, before the fixed fields
    Fixed,        // TimeDateStamp to EditList: always shown, read whatever Size says
    FixedModern,  // among the fixed fields and read as they are, but shown with --modern
    Later,        // after EditList: shown with --modern, each only when Size covers it wholly
};

// How a field's value is shown.
enum class LoadConfigShape : uint8_t {
    Hex,         // upper-case hex
    Stamp,       // upper-case hex; the value is a time stamp
    Decimal,     // decimal
    Version,     // MajorVersion and MinorVersion as one "major.minor" line (one 4-byte place)
    GuardFlags,  // upper-case hex, then the names of its bits and the guard table's stride
    LoadFlags,   // upper-case hex, then the names of its LOAD_LIBRARY_SEARCH_* bits
};

struct LoadConfigField {
    const char* label;  // the published field name with its colon, as the report shows it
    const char* key;    // the published name in snake_case (none for the Version line)
    LoadConfigPart part;
    LoadConfigShape shape;
    FieldPlace place;
};

// Every field the report shows, in the order it shows them (PE32 order: PE32+ stores
// ProcessAffinityMask before ProcessHeapFlags); the CodeIntegrity structure by its four
// members.
std::span<const LoadConfigField> LoadConfigFields();

// The width the later fields' labels are padded to: that of the longest of them, so that
// their values line up one blank after it (the classic fields keep the 30 columns their
// longest label fills).
int LaterLabelWidth();

// The load configuration of an image as far as the file holds it.
class LoadConfigReader {
  public:
    // Located through data directory entry 10; absent when its RVA is 0 or in no section.
    template <class W>
    static std::optional<LoadConfigReader> Locate(const PeImage<W>& image);

    LoadConfigReader(ByteView file, uint64_t offset, bool pe32plus);

    // The directory's own Size, when its four bytes lie in the file.
    std::optional<uint32_t> Size() const;
    uint64_t Offset() const { return offset_; }
    bool Pe32Plus() const { return pe32plus_; }

    // False for a later field that does not lie wholly inside Size (whether or not the file
    // holds it); true for the others.
    bool InsideSize(const LoadConfigField& f) const;
    // The field's value when it lies wholly inside the file, whatever Size says.
    std::optional<uint64_t> InFile(const LoadConfigField& f) const;
    // The field's value: none when it lies beyond the end of the file, or is a later field
    // beyond Size.
    std::optional<uint64_t> Value(const LoadConfigField& f) const;
    // The value of the field with this key, as Value gives it.
    std::optional<uint64_t> Value(const char* key) const;

  private:
    ByteView file_;
    uint64_t offset_;
    bool pe32plus_;
};

}  // namespace tarsel
