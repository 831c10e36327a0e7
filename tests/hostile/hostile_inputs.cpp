// Collects the real fixtures from the source tree and the sample inputs.
#include "hostile/hostile_inputs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "hostile/sample_inputs.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

// Compares the first two bytes, read as a little-endian word, with a few signatures and machine
// values, and the first eight with the archive magic. A file under two bytes is rejected before it
// is indexed. An object that starts with a zero word, as one with an anonymous header does, is not
// matched.
bool IsKnownKind(const std::vector<uint8_t>& b) {
    if (b.size() < 2) return false;
    uint16_t first = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return first == 0x5A4D || first == 0x4944 || first == 0x014C || first == 0x8664 ||
           first == 0x0184 || first == 0x0200 ||
           (b.size() >= 8 && std::memcmp(b.data(), "!<arch>\n", 8) == 0);
}

}  // namespace

std::vector<NamedInput> RealFixtures() {
    fs::path root = fs::path(TARSEL_SOURCE_DIR) / "tests" / "data";
    std::vector<fs::path> paths;
    std::error_code ec;
    // An error from opening or advancing ends the walk without throwing, so a missing directory
    // gives an empty list, which the callers assert against.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) paths.push_back(it->path());
    }
    // Directory iteration order is unspecified; sorting keeps the cases in the same order on every
    // run.
    std::sort(paths.begin(), paths.end());
    std::vector<NamedInput> out;
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        // The extra parentheses stop this from being parsed as a function declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        if (IsKnownKind(bytes)) {
            // The name is the path relative to the source root, and tests pick fixtures by parts
            // of it, such as "data/dotnet/".
            out.push_back({fs::relative(p, TARSEL_SOURCE_DIR).string(), std::move(bytes)});
        }
    }
    return out;
}

// The names matter beyond failure messages: the managed test selects its inputs by the word
// "managed" in them.
std::vector<NamedInput> SampleFixtures() {
    return {
        {"sample PE32 image", ImageWithTables(false).vec()},
        {"sample PE32+ image", ImageWithTables(true).vec()},
        // A four-byte character (F0 9B 80 80) that straddles the section table's name column.
        {"sample PE32 image, a section name that straddles its column",
         ImageWithTables(false, {.section = "\x01" "AB\xF0\x9B\x80\x80"}).vec()},
        {"sample i386 object", ObjectWithSymbols(0x014C).vec()},
        {"sample x64 object", ObjectWithSymbols(0x8664).vec()},
        {"sample archive", ArchiveWithMembers().vec()},
        {"sample debug file", SeparateDebugFile().vec()},
        {"sample managed image", ManagedImageWithMetadata().vec()},
        // Row counts that pass the end of the "#~" stream.
        {"sample managed image, tables past the stream",
         ManagedImageWithMetadata({}, {{0x02, 0x00FFFFFF}, {0x23, 0x7FFFFFFF}}).vec()},
    };
}

}  // namespace tarsel::test
