// libcrypto is loaded on first use: by a signature that --modern reads, once per process,
// never for another report; where it cannot be loaded, each signature is one note and the
// rest of the report stays as it is. The program itself stays position-independent.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden.h"

namespace tarsel::test {
namespace {

const std::string kSigned = TARSEL_SOURCE_DIR "/tests/data/authenticode/";
const std::string kUnsigned = TARSEL_SOURCE_DIR "/samples/sample.exe";

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// How many times `program`, run with `args`, loads a library after start-up (a dlopen that
// succeeds), as the loader's debug output tells; the report itself goes to `report`.
int LoadsWhileRunning(const std::string& program, const std::string& args,
                      std::string* report = nullptr) {
    std::string log = testing::TempDir() + "tarsel-loads-" + std::to_string(getpid());
    std::string out = CommandOutput("LD_DEBUG=files LD_DEBUG_OUTPUT=" + log + " TZ=UTC " +
                                    program + " " + args);
    if (report) *report = out;
    // The loader appends the process id to the file name.
    std::string text;
    for (const auto& e : std::filesystem::directory_iterator(testing::TempDir())) {
        std::string name = e.path().filename().string();
        if (name.rfind("tarsel-loads-" + std::to_string(getpid()) + ".", 0) != 0) continue;
        std::ifstream in(e.path());
        text += std::string(std::istreambuf_iterator<char>(in), {});
        std::filesystem::remove(e.path());
    }
    EXPECT_NE(text.find("file=libc.so.6"), std::string::npos) << "no loader output: " << text;
    return Count(text, "direct_opencount=");
}

// Without --modern nothing reads a signature or a digest; with it, the file identity's
// digests start libcrypto for every image, once for the whole process.
TEST(CryptoLoading, OnlyModernLoadsLibcryptoAndOnlyOnce) {
    const std::string tool = TARSEL_BINARY;
    const std::string all = kSigned + "signed-sha1-pe32.exe " + kSigned +
                            "signed-sha256-pe64.exe " + kSigned + "signed-two-nested-pe64.exe";
    EXPECT_EQ(LoadsWhileRunning(tool, kUnsigned), 0);
    EXPECT_EQ(LoadsWhileRunning(tool, "-A " + all), 0);
    EXPECT_EQ(LoadsWhileRunning(tool, "--modern -A " + kUnsigned + " " + kUnsigned), 1);
    // Three files, five signatures, SHA-1 and SHA-256 digests: one load.
    std::string report;
    EXPECT_EQ(LoadsWhileRunning(tool, "--modern " + all, &report), 1);
    EXPECT_EQ(Count(report, "Digest check:               OK"), 5) << report;
}

// The report of a program whose libcrypto cannot be loaded: the same, but for each signature,
// which becomes its heading and the one note, for the security summary, which says the
// signature cannot be read, and for the digests of the file identity and of the sections,
// which are none.
std::string WithoutSignatures(const std::string& report, const std::string& note) {
    const std::string summary = "  Authenticode signature:       ";
    const char* const digestLabels[] = {"  MD5:", "  SHA-1:", "  SHA-256:",
                                        "  Authentihash (SHA-256):", "  Imphash:",
                                        "  Rich hash (MD5):"};
    const std::string sectionMd5 = "  MD5: ";
    std::istringstream in(report);
    std::string out, line;
    bool skipping = false;
    while (std::getline(in, line)) {
        if (skipping && line.rfind("    ", 0) == 0) continue;
        skipping = line == "  Authenticode details:";
        if (line.rfind(summary, 0) == 0) line = summary + "yes, not readable";
        for (const char* label : digestLabels) {
            if (line.rfind(label, 0) == 0 && line.find("none") == std::string::npos) {
                line = line.substr(0, 32) + "none (" + note + ")";
            }
        }
        if (line.rfind("    entropy: ", 0) == 0 && line.find(sectionMd5) != std::string::npos) {
            line = line.substr(0, line.find(sectionMd5) + sectionMd5.size()) + "none";
        }
        out += line + "\n";
        if (skipping) out += "    not readable: " + note + "\n";
    }
    return out;
}

TEST(CryptoLoading, WithoutTheModuleEachSignatureIsOneNote) {
    std::filesystem::path built(TARSEL_BINARY);
    if (!std::filesystem::exists(built.parent_path() / "tarsel-crypto.so")) {
        GTEST_SKIP() << "built to load the system's libcrypto.so.3";
    }
    // A copy of the program in a folder of its own, with no module beside it or under lib/.
    std::filesystem::path folder =
        std::filesystem::path(testing::TempDir()) / ("tarsel-alone-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::path alone = folder / "bin" / "tarsel";
    std::filesystem::copy_file(built, alone, std::filesystem::copy_options::overwrite_existing);

    for (const char* name : {"signed-two-nested-pe64.exe", "signed-sha1-pe32.exe"}) {
        SCOPED_TRACE(name);
        const std::string file = kSigned + name;
        for (const std::string switches : {"--strict --modern", "--strict -A --modern"}) {
            int expectedStatus = 0, status = 0;
            std::string expected =
                CommandOutput(built.string() + " " + switches + " " + file, &expectedStatus);
            std::string shown;
            EXPECT_EQ(LoadsWhileRunning(alone.string(), switches + " " + file, &shown), 0);
            CommandOutput(alone.string() + " " + switches + " " + file, &status);
            ASSERT_NE(expected.find("Authenticode details:"), std::string::npos);
            EXPECT_EQ(shown, WithoutSignatures(expected, "libcrypto cannot be loaded "
                                               "(tarsel-crypto.so is missing or from another build)"));
            EXPECT_EQ(status, expectedStatus);
        }
        // Without --modern nothing differs.
        EXPECT_EQ(CommandOutput(alone.string() + " -A " + file),
                  CommandOutput(built.string() + " -A " + file));
    }
    std::filesystem::remove_all(folder);
}

// A position-independent executable: an ELF file of type ET_DYN that names its interpreter
// and carries the PIE flag.
TEST(CryptoLoading, ProgramStaysPositionIndependent) {
    std::ifstream in(TARSEL_BINARY, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(header.e_type, ET_DYN);
    bool interpreter = false, pie = false;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr ph;
        size_t at = header.e_phoff + size_t{i} * header.e_phentsize;
        ASSERT_LE(at + sizeof ph, bytes.size());
        std::memcpy(&ph, bytes.data() + at, sizeof ph);
        if (ph.p_type == PT_INTERP) interpreter = true;
        if (ph.p_type != PT_DYNAMIC) continue;
        for (size_t d = ph.p_offset; d + sizeof(Elf64_Dyn) <= ph.p_offset + ph.p_filesz;
             d += sizeof(Elf64_Dyn)) {
            Elf64_Dyn dyn;
            std::memcpy(&dyn, bytes.data() + d, sizeof dyn);
            if (dyn.d_tag == DT_FLAGS_1 && (dyn.d_un.d_val & DF_1_PIE)) pie = true;
        }
    }
    EXPECT_TRUE(interpreter);
    EXPECT_TRUE(pie);
}

}  // namespace
}  // namespace tarsel::test
