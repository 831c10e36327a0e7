// JSON goldens: a document as the renderer writes it, compared with tests/golden/json/.
#pragma once

#include <span>
#include <string>

#include "support/bytes.h"

namespace tarsel::test {

// The one-line JSON document that DumpFileContents reports for the bytes under the switches
// in force (no "file" block: the bytes have no name).
std::string DumpToJson(std::span<const uint8_t> bytes);
inline std::string DumpToJson(const Bytes& b) { return DumpToJson(b.span()); }

// Checks the document `line` (one JSON line, as tarsel writes it): it parses strictly, it
// validates against doc/tarsel-report.schema.json, and its re-indented form
// (JsonPretty: tokens as written, one member per line) equals tests/golden/json/<name>. The
// golden is stored re-indented so that a review and a diff go member by member; as the
// tool writes no whitespace outside strings, the golden with that whitespace removed is
// the tool's exact line. TARSEL_UPDATE_GOLDEN=1 rewrites it, as for the text goldens.
void ExpectJsonGolden(const std::string& line, const std::string& name);

}  // namespace tarsel::test
