// The image checksum service: agrees with an independent implementation (Python's pefile)
// on real images, and with the checksum computed by the test builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "driver/image_checksum.h"
#include "support/golden.h"
#include "support/image_builder.h"

namespace tarsel::test {
namespace {

bool HavePefile() {
    return std::system("/usr/bin/python3 -c 'import pefile' >/dev/null 2>&1") == 0;
}

// pefile's verdict for a file: "True" or "False".
std::string PefileVerdict(const std::string& path) {
    std::string cmd = "/usr/bin/python3 -c 'import pefile,sys; p=pefile.PE(sys.argv[1], fast_load=True); "
                      "print(p.verify_checksum())' '" + path + "' 2>/dev/null";
    return CommandOutput(cmd);
}

bool OurVerdict(const std::vector<uint8_t>& bytes) {
    uint32_t header = 0, sum = 0;
    CheckSumMappedFile(bytes.data(), static_cast<uint32_t>(bytes.size()), &header, &sum);
    return header == sum;
}

TEST(ImageChecksum, AgreesWithPefileOnRealImages) {
    if (!HavePefile()) GTEST_SKIP() << "python3-pefile is not installed";
    std::vector<std::string> files = {
        std::string(TARSEL_SOURCE_DIR) + "/tests/data/mingw/mingw-x64-exe.exe",
        std::string(TARSEL_SOURCE_DIR) + "/tests/data/mingw/mingw-i686-exe.exe",
    };
    for (const char* extra : {"/usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll",
                              "/usr/i686-w64-mingw32/lib/libwinpthread-1.dll"}) {
        if (std::filesystem::exists(extra)) files.push_back(extra);
    }
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(bytes.empty()) << path;
        EXPECT_EQ(OurVerdict(bytes) ? "True\n" : "False\n", PefileVerdict(path)) << path;
        EXPECT_TRUE(OurVerdict(bytes)) << path << ": the toolchain stamps a correct checksum";

        // One changed byte of data: both must now say the checksum is wrong.
        bytes[bytes.size() / 2] ^= 0x5A;
        TempFile damaged(bytes);
        EXPECT_EQ(OurVerdict(bytes) ? "True\n" : "False\n", PefileVerdict(damaged.path())) << path;
        EXPECT_FALSE(OurVerdict(bytes));
    }
}

TEST(ImageChecksum, MatchesIndependentComputation) {
    for (bool pe32plus : {false, true}) {
        ImageBuilder b(pe32plus);
        b.AddSection(".text", 0x1000, 0x60000020).content.Str("\xFF\xFE some code bytes");
        Bytes f = b.Build();
        StampChecksum(f);
        EXPECT_TRUE(OurVerdict(f.vec()));
        f.U8(1);  // an odd length
        StampChecksum(f);
        EXPECT_TRUE(OurVerdict(f.vec()));
    }
}

}  // namespace
}  // namespace tarsel::test
