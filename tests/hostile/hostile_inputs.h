// The well-formed inputs that the damaged-file tests start from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarsel::test {

struct NamedInput {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every file under tests/data whose first bytes make it an image, object, archive or
// separate debug file, in path order.
std::vector<NamedInput> RealFixtures();

// The sample inputs of sample_inputs.h in their plain forms.
std::vector<NamedInput> SampleFixtures();

}  // namespace tarsel::test
