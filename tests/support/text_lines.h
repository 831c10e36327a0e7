// Small text helpers of the report checks: a report or a peer's output as lines, and the
// prefix test that picks lines out of them.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::test {

// The lines of `text`, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace tarsel::test
