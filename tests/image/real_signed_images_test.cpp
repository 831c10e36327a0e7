// The signed images of the npm packages (tests/data/real-npm-packages.txt: the VC++ run-time
// DLLs of edge-js, the signing tools of @electron/windows-sign and electron-winstaller,
// vsce-sign, Inno Setup's programs) under --modern, set against `osslsigncode verify`: the
// summary's signature line, each signature's digest check, signing time, signer serial and
// validity; then copies with a byte of their code changed and copies cut short.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/byte_view.h"
#include "common/pe_format.h"
#include "support/golden.h"
#include "support/peer_tools.h"

namespace tarsel::test {
namespace {

// Directory names below the npm directory, one for each unpacked package.
const char* const kPackages[] = {"edge-js", "_electron_windows-sign", "electron-winstaller",
                                 "_vscode_vsce-sign-win32-x64", "innosetup-compiler"};

// The same override as for the other real images; "/npm" is appended to the configured root too,
// so the variable names the parent directory.
std::string NpmDirectory() {
    const char* configured = std::getenv("TARSEL_REAL_DIR");
    std::string root = configured && *configured ? configured : TARSEL_SOURCE_DIR "/build-real";
    return root + "/npm";
}

// istreambuf_iterator copies raw bytes, whereas istream_iterator would skip white space. A file
// that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The certificate table's directory entry of an image, or {0, 0} for another file.
IMAGE_DATA_DIRECTORY CertificateTable(const std::vector<uint8_t>& file) {
    ByteView v(file.data(), file.size());
    const auto* dos = v.At<IMAGE_DOS_HEADER>(0);
    if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return {};
    uint32_t lfanew = dos->e_lfanew;
    // 0x4550 is "PE" read as a little-endian 16-bit value.
    if (v.U16OrZero(lfanew) != 0x4550) return {};
    // The optional header starts 24 bytes after e_lfanew, behind the 4-byte signature and the
    // 20-byte file header, and its first field is the magic that tells PE32 from PE32+.
    bool plus = v.U16OrZero(lfanew + 24) == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    // The data directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one,
    // hence 120 and 136 with the 24 bytes before it. The security entry has index 4 and entries
    // take 8 bytes, so with e_lfanew 0x80 it lies at 280 in PE32 and at 296 in PE32+.
    const auto* d = v.At<IMAGE_DATA_DIRECTORY>(lfanew + (plus ? 136 : 120) +
                                               8ull * IMAGE_DIRECTORY_ENTRY_SECURITY);
    return d ? *d : IMAGE_DATA_DIRECTORY{};
}

// Returns the file offset of the first section's contents. The section headers follow the optional
// header, whose length comes from SizeOfOptionalHeader. The pointers are used without null checks,
// so the argument must be an image with complete headers, as the files from SignedImages are
// expected to be.
uint64_t FirstSectionData(const std::vector<uint8_t>& file) {
    ByteView v(file.data(), file.size());
    uint32_t lfanew = v.At<IMAGE_DOS_HEADER>(0)->e_lfanew;
    const auto* fh = v.At<IMAGE_FILE_HEADER>(lfanew + 4);
    return v.At<IMAGE_SECTION_HEADER>(lfanew + 24 + fh->SizeOfOptionalHeader)->PointerToRawData;
}

// Every file of the packages whose certificate table is set, by path.
std::vector<std::string> SignedImages() {
    std::vector<std::string> out;
    for (const char* package : kPackages) {
        std::filesystem::path dir = NpmDirectory() + "/" + package;
        std::error_code error;
        // A package counts only when its directory holds the .unpacked marker; otherwise it is
        // passed over and the list just gets shorter.
        if (!std::filesystem::exists(dir / ".unpacked", error)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
            if (!entry.is_regular_file() || entry.file_size() < 1024) continue;
            std::vector<uint8_t> bytes = ReadAll(entry.path().string());
            // For the certificate table, VirtualAddress is a file offset and not an RVA, and zero
            // means there is no signature. The second test relies on this when it picks where to
            // cut a file.
            if (CertificateTable(bytes).VirtualAddress != 0) out.push_back(entry.path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The cast is needed because isspace is undefined for negative char values. The end loses every
// kind of white space, including a carriage return, but the start only spaces and tabs.
std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b);
}

// Takes what follows the first occurrence of the label, so with ":" as the label a value that has
// colons of its own, such as a time, stays whole. A missing label and an empty value both give "".
std::string After(const std::string& line, const char* label) {
    size_t at = line.find(label);
    return at == std::string::npos ? "" : Trim(line.substr(at + std::strlen(label)));
}

// Filled by both parsers so that fields can be compared one to one. PeerReport leaves check and
// timestamped empty; the test works out the expected check from the peer's two digests.
struct Signature {
    std::string signedDigest, computed, check, serial, validFrom, validTo, signingTime,
        timestamped;
    // The tuple holds references into this object, so it must be used while the Signature is alive
    // and unmoved, as in a comparison.
    auto Key() const { return std::tie(signedDigest, signingTime); }
};

struct Ours {
    std::map<std::string, std::string> summary;  // label (without the colon) -> value
    std::vector<Signature> signatures;
};

// The summary lines and every signature block of a report, nested ones after theirs.
Ours OurReport(const std::string& report) {
    Ours ours;
    std::istringstream in(report);
    bool inSummary = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Security features:") {
            inSummary = true;
            continue;
        }
        if (inSummary) {
            // An empty line ends the summary; until then lines go to the map and are not examined
            // as signature fields.
            if (line.empty()) {
                inSummary = false;
            } else {
                // Splits at the first colon, so "Authenticode signature:  yes, digest OK" is
                // stored under "Authenticode signature" with the value "yes, digest OK". Without a
                // colon, npos + 1 wraps to 0 and the whole line becomes both label and value.
                size_t colon = line.find(':');
                ours.summary[Trim(line.substr(0, colon))] = Trim(line.substr(colon + 1));
            }
            continue;
        }
        // Each heading opens a new entry, and the fields after it belong to that entry until the
        // next heading.
        if (Trim(line) == "Authenticode details:") {
            ours.signatures.emplace_back();
            continue;
        }
        if (ours.signatures.empty()) continue;
        Signature& s = ours.signatures.back();
        // Maps each label to the member it fills, so another field needs only a row here and a
        // member in Signature.
        static const std::pair<const char*, std::string Signature::*> kFields[] = {
            {"Signed digest:", &Signature::signedDigest},
            {"Computed digest:", &Signature::computed},
            {"Digest check:", &Signature::check},
            {"Serial:", &Signature::serial},
            {"Valid from:", &Signature::validFrom},
            {"Valid to:", &Signature::validTo},
            {"Signing time:", &Signature::signingTime},
            {"Timestamped:", &Signature::timestamped},
        };
        for (const auto& [label, field] : kFields) {
            // The label must begin the trimmed line, so one that appears later in a line is
            // ignored. If a label comes twice in a block, the last value stays, unlike in
            // PeerReport, which keeps the first serial, validity and time.
            if (Trim(line).rfind(label, 0) == 0) s.*field = After(line, label);
        }
    }
    return ours;
}

// Each "Signature Index" of `osslsigncode verify`: its current (signed) and calculated
// digests, the serial and validity of the first certificate under "Signer's certificate:",
// and its first "Timestamp time".
std::vector<Signature> PeerReport(const std::string& output) {
    std::vector<Signature> out;
    std::istringstream in(output);
    // True from "Signer's certificate:" up to the first notAfter, so that serial and validity come
    // from one certificate.
    bool signerPart = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Signature Index:", 0) == 0) {
            out.emplace_back();
            signerPart = false;
            continue;
        }
        if (out.empty()) continue;
        Signature& s = out.back();
        // The spaces before the colon are part of the match and must agree with the tool's output.
        if (line.rfind("Current message digest    :", 0) == 0) {
            s.signedDigest = After(line, ":");
        } else if (line.rfind("Calculated message digest :", 0) == 0) {
            std::string v = After(line, ":");
            // Keeps only the digest when more text follows it: "9F3C  note" becomes "9F3C". With
            // no space, find gives npos and the whole value stays.
            s.computed = v.substr(0, v.find(' '));
        } else if (line.rfind("Signer's certificate:", 0) == 0) {
            signerPart = true;
        } else if (signerPart && s.serial.empty() && line.find("Serial :") != std::string::npos) {
            s.serial = After(line, "Serial :");
        } else if (signerPart && s.validFrom.empty() && line.find("notBefore :") != std::string::npos) {
            // The peer's times go through PeerTime because the test compares them as text with the
            // times of our report.
            s.validFrom = PeerTime(After(line, "notBefore :"));
        } else if (signerPart && s.validTo.empty() && line.find("notAfter :") != std::string::npos) {
            s.validTo = PeerTime(After(line, "notAfter :"));
            // Closing the part here keeps certificates listed later from supplying a field the
            // signer's own lacked.
            signerPart = false;
        } else if (s.signingTime.empty() && line.find("Timestamp time:") != std::string::npos) {
            s.signingTime = PeerTime(After(line, "Timestamp time:"));
        }
    }
    return out;
}

// The static makes the search for the tool run once per process, and both tests share its result.
const Peer& Osslsigncode() {
    static const Peer peer = FindPeer({"osslsigncode"}, "osslsigncode");
    return peer;
}

// The process id keeps test processes running at once apart, and name keeps the copies of one
// process apart. The stream is a temporary, so the file is flushed and closed before the path is
// returned for another program to open. The caller removes the file.
std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::string path = testing::TempDir() + "tarsel-real-signed-" + std::to_string(getpid()) +
                       "-" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST(RealSignedImages, SummaryAndSignaturesAgreeWithOsslsigncode) {
    if (Osslsigncode().path.empty()) GTEST_SKIP() << Osslsigncode().missing;
    std::vector<std::string> files = SignedImages();
    if (files.empty()) GTEST_SKIP() << "the npm packages were not fetched (" << NpmDirectory() << ")";
    size_t compared = 0, signatures = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        // The output is parsed whatever the exit status. The single quotes let the path contain
        // spaces.
        std::string theirs = CommandOutput(Osslsigncode().path + " verify -in '" + path + "' 2>/dev/null");
        std::vector<Signature> peer = PeerReport(theirs);
        // A file whose signature the peer cannot read is skipped with a message; the minimum at
        // the end limits how many can go this way.
        if (peer.empty()) {
            std::printf("skipped %s: osslsigncode reads no signature from it\n", path.c_str());
            continue;
        }
        Ours ours = OurReport(CommandOutput(std::string(TARSEL_BINARY) + " --modern '" + path + "'"));
        // This has to be an ASSERT: the loop below uses one index for both lists, and begin() + 1
        // needs at least one element, which equal sizes and a non-empty peer guarantee.
        ASSERT_EQ(ours.signatures.size(), peer.size());
        // The nested signatures compared in one order (the peer lists them in its own).
        auto byKey = [](const Signature& a, const Signature& b) { return a.Key() < b.Key(); };
        // Element 0 stays in place so that the first signatures are compared with each other; only
        // the nested ones are ordered, by signed digest and then signing time.
        std::sort(ours.signatures.begin() + 1, ours.signatures.end(), byKey);
        std::sort(peer.begin() + 1, peer.end(), byKey);
        bool allOk = true;
        for (size_t i = 0; i < peer.size(); ++i) {
            SCOPED_TRACE("signature " + std::to_string(i));
            const Signature &a = ours.signatures[i], &b = peer[i];
            EXPECT_EQ(a.signedDigest, b.signedDigest);
            EXPECT_EQ(a.computed, b.computed);
            // The expected verdict comes from the peer's digests, so an image whose digest really
            // differs must be reported as "Failed", not "OK".
            EXPECT_EQ(a.check, b.signedDigest == b.computed ? "OK" : "Failed");
            allOk = allOk && a.check == "OK";
            EXPECT_EQ(a.serial, b.serial);
            EXPECT_EQ(a.validFrom, b.validFrom);
            EXPECT_EQ(a.validTo, b.validTo);
            // Two empty strings would compare equal, so this makes sure that the peer's output was
            // really parsed and the comparisons around it mean something.
            EXPECT_FALSE(b.signingTime.empty() || b.validFrom.empty() || b.validTo.empty() ||
                         b.serial.empty() || b.computed.empty());
            EXPECT_EQ(a.signingTime, b.signingTime);
            EXPECT_EQ(a.timestamped, "yes");
        }
        // One failed check, even in a nested signature, must turn the whole summary line to
        // "digest check failed". If the line is absent, operator[] yields an empty string and the
        // comparison fails.
        EXPECT_EQ(ours.summary["Authenticode signature"],
                  allOk ? "yes, digest OK" : "yes, digest check failed");
        signatures += peer.size();
        ++compared;
    }
    std::printf("compared %zu signed images, %zu signatures\n", compared, signatures);
    // Keeps the test from passing on a few files when packages are absent or many images were
    // skipped.
    EXPECT_GE(compared, 15u);
}

// Each image with one byte of its code changed: every digest check fails, in the summary
// too, as the peer's digests disagree. Cut short inside its certificate table, and again
// at half its length: the signature is unknown, and no line of the summary that says yes
// for the whole image says no.
TEST(RealSignedImages, ChangedAndCutCopies) {
    if (Osslsigncode().path.empty()) GTEST_SKIP() << Osslsigncode().missing;
    std::vector<std::string> files = SignedImages();
    if (files.empty()) GTEST_SKIP() << "the npm packages were not fetched (" << NpmDirectory() << ")";
    size_t n = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> file = ReadAll(path);
        // The report of the untouched file is the reference for the summary lines of the cut
        // copies below.
        Ours whole = OurReport(CommandOutput(std::string(TARSEL_BINARY) + " --modern '" + path + "'"));

        std::vector<uint8_t> changed = file;
        // XOR with a nonzero value always alters the byte: 0x00 becomes 0x5A and 0x5A becomes
        // 0x00. The offset is taken from the first section's data, so the headers that lead to the
        // certificate table keep their values.
        changed[FirstSectionData(file) + 0x10] ^= 0x5A;
        std::string changedPath = WriteTemp(changed, std::to_string(n) + "-changed.exe");
        std::vector<Signature> peer = PeerReport(
            CommandOutput(Osslsigncode().path + " verify -in '" + changedPath + "' 2>/dev/null"));
        Ours ours = OurReport(CommandOutput(std::string(TARSEL_BINARY) + " --modern '" + changedPath + "'"));
        EXPECT_EQ(ours.summary["Authenticode signature"], "yes, digest check failed");
        for (const Signature& s : ours.signatures) EXPECT_EQ(s.check, "Failed");
        // Confirms through the peer that the change reaches the hashed bytes.
        for (const Signature& s : peer) EXPECT_NE(s.signedDigest, s.computed);
        unlink(changedPath.c_str());

        IMAGE_DATA_DIRECTORY table = CertificateTable(file);
        // With a table at 90000 in a file of 100000 bytes, the copies have 90064 and 50000 bytes:
        // one keeps the first 64 bytes of the table, the other ends before it. The headers still
        // point to the full table in both.
        for (uint64_t size : {uint64_t{table.VirtualAddress} + 64, uint64_t{file.size() / 2}}) {
            SCOPED_TRACE("cut to " + std::to_string(size));
            std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(size));
            std::string cutPath = WriteTemp(cut, std::to_string(n) + "-cut.exe");
            Ours c = OurReport(CommandOutput(std::string(TARSEL_BINARY) + " --modern '" + cutPath + "'"));
            unlink(cutPath.c_str());
            EXPECT_EQ(c.summary["Authenticode signature"], "unknown (past end of file)");
            // A certificate table that runs past the end must give no signature block at all, not
            // a partly filled one.
            EXPECT_TRUE(c.signatures.empty());
            for (const auto& [label, value] : whole.summary) {
                // Only features confirmed for the whole file are followed. On a cut copy they may
                // become unknown, but "no" would claim an absence that the remaining bytes cannot
                // show.
                if (value.rfind("yes", 0) != 0) continue;
                SCOPED_TRACE(label);
                EXPECT_NE(c.summary[label], "no");
            }
        }
        // Numbers the temporary files of each image and also counts the images for the minimum
        // below.
        ++n;
    }
    EXPECT_GE(n, 15u);
}

}  // namespace
}  // namespace tarsel::test
