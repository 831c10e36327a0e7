// Writes test inputs to the directory named by TARSEL_DUMP_FIXTURES.
#include "support/fixture_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace tarsel::test {

// Names a file after the gtest test now running and dumps the bytes there; empty input is skipped,
// and a call outside any test uses a fixed fallback name.
void ExportFixture(std::span<const uint8_t> bytes) {
    const char* dir = std::getenv("TARSEL_DUMP_FIXTURES");
    if (!dir || !*dir || bytes.empty()) return;
    std::string test = "outside-tests";
    if (const auto* info = testing::UnitTest::GetInstance()->current_test_info()) {
        test = std::string(info->test_suite_name()) + "." + info->name();
    }
    for (char& c : test) {
        if (c == '/') c = '_';  // parameterised test names
    }
    // Kept across calls, so a test's second input ends in "-1.bin". A new process counts from 0
    // again and overwrites earlier dumps.
    static std::map<std::string, int> counts;
    std::string path = std::string(dir) + "/" + test + "-" + std::to_string(counts[test]++) + ".bin";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tarsel::test
