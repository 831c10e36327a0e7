// The fixed parts of the classic dialog template and of its control entries, as the
// resource compiler stores them (packed, little-endian).
#pragma once

#include <cstddef>

#include "common/le_types.h"

namespace tarsel {

struct DLGTEMPLATE {
    le32 style;
    le32 dwExtendedStyle;
    le16 cdit;
    le16 x, y, cx, cy;  // signed
    // followed by the menu, class and title fields, and with DS_SETFONT the font
};
static_assert(sizeof(DLGTEMPLATE) == 18);
static_assert(offsetof(DLGTEMPLATE, cdit) == 8);

struct DLGITEMTEMPLATE {
    le32 style;
    le32 dwExtendedStyle;
    le16 x, y, cx, cy;  // signed
    le16 id;
    // followed by the class and title fields and the creation data
};
static_assert(sizeof(DLGITEMTEMPLATE) == 18);
static_assert(offsetof(DLGITEMTEMPLATE, id) == 16);

constexpr uint32_t DS_SETFONT = 0x40;
// The word at offset 2 of an extended template (after dlgVer).
constexpr uint16_t kDialogExSignature = 0xFFFF;

}  // namespace tarsel
