// Writing test inputs out as seeds for the fuzzer.
//
// When TARSEL_DUMP_FIXTURES names a directory, ExportFixture writes each input it is given
// there as <Suite>.<Test>-<n>.bin (n counts the inputs of one test); otherwise it does
// nothing. DumpToString calls it for every input, so running the test binary once with the
// variable set collects every builder fixture that a golden test dumps.
#pragma once

#include <cstdint>
#include <span>

namespace tarsel::test {

void ExportFixture(std::span<const uint8_t> bytes);

}  // namespace tarsel::test
