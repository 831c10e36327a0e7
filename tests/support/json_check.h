// Strict checks of JSON output (tests/support/json_check.py, run with python3).
#pragma once

#include <string>

namespace tarsel::test {

// The problems python3 finds in `jsonLines` read as JSON Lines (a line that does not
// parse, a repeated key, NaN); with `schema` (a path relative to the source tree) every
// document is validated against that JSON Schema too. Empty when all is sound.
std::string JsonProblems(const std::string& jsonLines, const std::string& schema = "");
// The same for the JSON Lines in the file at `path` (a large output written to a file).
std::string JsonFileProblems(const std::string& path, const std::string& schema = "");

}  // namespace tarsel::test
