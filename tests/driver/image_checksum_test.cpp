// The image checksum service: agrees with an independent implementation (Python's pefile)
// on real images, and with the checksum computed by the test builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "driver/image_checksum.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/peer_tools.h"

namespace tarsel::test {
namespace {

// pefile's verdict for a file: "True" or "False".
std::string PefileVerdict(const std::string& path) {
    std::string cmd = PythonPefile().path +
                      " -c 'import pefile,sys; p=pefile.PE(sys.argv[1], fast_load=True); "
                      "print(p.verify_checksum())' '" + path + "' 2>/dev/null";
    return CommandOutput(cmd);
}

bool OurVerdict(const std::vector<uint8_t>& bytes) {
    uint32_t header = 0, sum = 0;
    CheckSumMappedFile(bytes.data(), static_cast<uint32_t>(bytes.size()), &header, &sum);
    return header == sum;
}

// The file as the toolchain wrote it, and with one byte of data changed: both verdicts
// agree with pefile's each time.
void ExpectVerdictsOfPefile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << path;
    EXPECT_EQ(OurVerdict(bytes) ? "True\n" : "False\n", PefileVerdict(path)) << path;
    EXPECT_TRUE(OurVerdict(bytes)) << path << ": the toolchain stamps a correct checksum";

    bytes[bytes.size() / 2] ^= 0x5A;
    TempFile damaged(bytes);
    EXPECT_EQ(OurVerdict(bytes) ? "True\n" : "False\n", PefileVerdict(damaged.path())) << path;
    EXPECT_FALSE(OurVerdict(bytes));
}

TEST(ImageChecksum, AgreesWithPefileOnRealImages) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    for (const char* name : {"mingw-x64-exe.exe", "mingw-i686-exe.exe"}) {
        ExpectVerdictsOfPefile(std::string(TARSEL_SOURCE_DIR) + "/tests/data/mingw/" + name);
    }
}

// The mingw-w64 run-time DLLs of the installed cross toolchains.
TEST(ImageChecksum, AgreesWithPefileOnMingwRuntimeDlls) {
    if (PythonPefile().path.empty()) GTEST_SKIP() << PythonPefile().missing;
    const Peer dlls[] = {
        FindPeer({"/usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll"}, "mingw-w64-x86-64-dev"),
        FindPeer({"/usr/i686-w64-mingw32/lib/libwinpthread-1.dll"}, "mingw-w64-i686-dev"),
    };
    std::string missing;
    for (const Peer& dll : dlls) {
        if (dll.path.empty()) {
            missing += dll.missing + "; ";
        } else {
            ExpectVerdictsOfPefile(dll.path);
        }
    }
    if (!missing.empty()) GTEST_SKIP() << missing;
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
