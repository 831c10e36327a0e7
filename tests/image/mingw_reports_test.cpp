// Whole reports of small real images built by mingw-w64 GCC (tests/data/mingw).
#include <gtest/gtest.h>

#include "support/golden.h"

namespace tarsel::test {
namespace {

// Each case ties an image to the golden report expected under one set of options; an image may
// recur with other options, so the golden name tells the runs apart.
struct Case {
    const char* file;
    const char* golden;
    OptionsRecord options;
};

// With false the record keeps its defaults; true turns on five further listings together.
OptionsRecord Switches(bool all) {
    OptionsRecord o;
    if (all) {
        o.listPdata = o.listBaseRelocations = o.listSymbolTable = o.listLineNumbers =
            o.listResourceDetails = 1;
    }
    return o;
}

TEST(MingwReports, WholeReports) {
    const Case cases[] = {
        {"mingw-x64-exe.exe", "image/real/mingw-x64-exe.txt", Switches(false)},
        {"mingw-i686-exe.exe", "image/real/mingw-i686-exe.txt", Switches(false)},
        {"mingw-x64-exe.exe", "image/real/mingw-x64-exe-PBSLR.txt", Switches(true)},
    };
    for (const auto& c : cases) {
        // Lives until this case's report is compared, and ends before the next case sets its
        // options.
        ScopedOptions options(c.options);
        auto bytes = ReadSourceBytes(std::string("tests/data/mingw/") + c.file);
        // A failure here returns from the test, so later cases do not run.
        ASSERT_FALSE(bytes.empty()) << c.file;
        ExpectGolden(DumpToString(bytes), c.golden);
    }
}

}  // namespace
}  // namespace tarsel::test
