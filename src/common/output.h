// What a dumper needs to tell the report what it found: the report interface, the
// formatting helpers and the shown form of a string read from the file.
#pragma once

#include "common/byte_view.h"
#include "report/format.h"
#include "report/report.h"
#include "report/shown_text.h"

namespace tarsel {

inline const char* Shown(const FileString& s) {
    return ShownFileText(s.data, s.length, s.found, s.terminated);
}

}  // namespace tarsel
