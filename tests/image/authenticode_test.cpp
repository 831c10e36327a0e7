// Authenticode signatures under --modern: the block of each PKCS_SIGNED_DATA certificate
// entry, cross-checked against osslsigncode on images signed here
// (tests/data/authenticode/build.sh) and on Debian's signed EFI images, and damaged
// signatures that must end in the one-line note.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "common/byte_view.h"
#include "common/pe_format.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/image_builder.h"
#include "support/peer_tools.h"
#include "support/real_files.h"

namespace tarsel::test {
namespace {

const std::string kSigned = "tests/data/authenticode/";

template <class W>
std::string ModernCertificates(std::span<const uint8_t> file) {
    OptionsRecord o;
    o.modern = 1;
    ScopedOptions scoped(o);
    return CaptureBlock<W>(file, [](const auto& image) {
        TextReport report;
        PrintCertificates(report, image);
    });
}

// Where the certificate table's directory entry lies.
uint64_t SecurityEntryOffset(const std::vector<uint8_t>& file) {
    ByteView v(file.data(), file.size());
    uint32_t lfanew = v.At<IMAGE_DOS_HEADER>(0)->e_lfanew;
    bool plus = v.U16OrZero(lfanew + 24) == 0x20B;
    return lfanew + (plus ? 136 : 120) + 8ull * IMAGE_DIRECTORY_ENTRY_SECURITY;
}

struct Table {
    uint32_t offset, size;
};
Table CertificateTable(const std::vector<uint8_t>& file) {
    ByteView v(file.data(), file.size());
    const auto* d = v.At<IMAGE_DATA_DIRECTORY>(SecurityEntryOffset(file));
    return {d->VirtualAddress, d->Size};
}

// The data of the certificate entry at `index` (after its 8-byte header).
std::vector<uint8_t> EntryData(const std::vector<uint8_t>& file, int index) {
    Table t = CertificateTable(file);
    uint64_t at = t.offset;
    ByteView v(file.data(), file.size());
    for (int i = 0; i < index; ++i) at += (v.At<WIN_CERTIFICATE>(at)->dwLength + 7u) & ~7u;
    uint32_t length = v.At<WIN_CERTIFICATE>(at)->dwLength;
    return {file.begin() + at + 8, file.begin() + at + length};
}

// The file with its certificate table replaced by one entry of `entryLength` bytes (the
// header included) followed by `data`, which may run past the entry: the bytes after the
// entry stay in the file.
std::vector<uint8_t> WithEntry(const std::vector<uint8_t>& file, const std::vector<uint8_t>& data,
                               uint32_t entryLength) {
    Table t = CertificateTable(file);
    std::vector<uint8_t> out(file.begin(), file.begin() + t.offset);
    Bytes header;
    header.U32(entryLength).U16(0x200).U16(WIN_CERT_TYPE_PKCS_SIGNED_DATA);
    out.insert(out.end(), header.vec().begin(), header.vec().end());
    out.insert(out.end(), data.begin(), data.end());
    uint64_t dir = SecurityEntryOffset(out);
    std::memcpy(out.data() + dir + 4, &entryLength, 4);
    return out;
}
std::vector<uint8_t> WithSignature(const std::vector<uint8_t>& file, std::vector<uint8_t> der) {
    der.resize((der.size() + 7) & ~size_t{7}, 0);
    return WithEntry(file, der, static_cast<uint32_t>(der.size() + 8));
}

std::vector<uint8_t> WithByteChanged(std::vector<uint8_t> file, uint64_t offset) {
    file[offset] ^= 0x5A;
    return file;
}

// The raw data of the first section.
uint64_t FirstSectionData(const std::vector<uint8_t>& file) {
    ByteView v(file.data(), file.size());
    uint32_t lfanew = v.At<IMAGE_DOS_HEADER>(0)->e_lfanew;
    const auto* fh = v.At<IMAGE_FILE_HEADER>(lfanew + 4);
    return v.At<IMAGE_SECTION_HEADER>(lfanew + 24 + fh->SizeOfOptionalHeader)->PointerToRawData +
           0x40;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::string path = testing::TempDir() + "tarsel-authenticode-" + std::to_string(getpid()) +
                       "-" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b);
}

struct Signature {
    std::string algorithm, signedDigest, computed, check, signer, issuer, serial, certificates,
        validFrom, validTo;
};

// Every signature block of a report, in order (nested ones after the one holding them).
std::vector<Signature> OurSignatures(const std::string& report) {
    // "Certificates:" with its indent, so that no other line's text can match it.
    static const std::pair<const char*, std::string Signature::*> kFields[] = {
        {"Signed digest:", &Signature::signedDigest}, {"Computed digest:", &Signature::computed},
        {"Digest check:", &Signature::check},         {"Signer:", &Signature::signer},
        {"Issuer:", &Signature::issuer},              {"Serial:", &Signature::serial},
        {"    Certificates:", &Signature::certificates}, {"Valid from:", &Signature::validFrom},
        {"Valid to:", &Signature::validTo},
    };
    std::vector<Signature> out;
    std::istringstream in(report);
    std::string line;
    auto value = [&](const char* label) { return Trim(line.substr(line.find(label) + strlen(label))); };
    while (std::getline(in, line)) {
        if (line.find("Digest algorithm:") != std::string::npos) {
            out.emplace_back();
            out.back().algorithm = value("Digest algorithm:");
            continue;
        }
        if (out.empty()) continue;
        for (const auto& [label, field] : kFields) {
            if (line.find(label) != std::string::npos) {
                out.back().*field = value(label);
                break;
            }
        }
    }
    return out;
}

// osslsigncode's "/C=ZZ/O=x/CN=y" as RFC 2253 text ("CN=y,O=x,C=ZZ"); good for names
// without "/" or "," in their values, as all the names here are.
std::string Rfc2253(const std::string& slashed) {
    std::vector<std::string> parts;
    std::istringstream in(slashed);
    std::string p;
    while (std::getline(in, p, '/')) {
        if (!p.empty()) parts.push_back(p);
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += (out.empty() ? "" : ",") + *it;
    return out;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The signatures as `osslsigncode verify` lists them (one "Signature Index" each); the
// signer is the first certificate under "Signer's certificate:", with its validity.
std::vector<Signature> PeerSignatures(const std::string& output) {
    std::vector<Signature> out;
    std::istringstream in(output);
    std::string line;
    bool signerPart = false;
    auto after = [&](const char* label) {
        size_t at = line.find(label);
        return at == std::string::npos ? std::string() : Trim(line.substr(at + strlen(label)));
    };
    while (std::getline(in, line)) {
        if (line.rfind("Signature Index:", 0) == 0) {
            out.emplace_back();
            signerPart = false;
        } else if (out.empty()) {
            continue;
        } else if (line.rfind("Message digest algorithm  :", 0) == 0) {
            out.back().algorithm = Lower(after(":"));
        } else if (line.rfind("Current message digest    :", 0) == 0) {
            out.back().signedDigest = after(":");
        } else if (line.rfind("Calculated message digest :", 0) == 0) {
            std::string v = after(":");  // followed by a MISMATCH mark when they differ
            out.back().computed = v.substr(0, v.find(' '));
        } else if (line.rfind("Signer's certificate:", 0) == 0) {
            signerPart = true;
        } else if (signerPart && line.find("Subject:") != std::string::npos) {
            out.back().signer = Rfc2253(after("Subject:"));
        } else if (signerPart && line.find("Issuer :") != std::string::npos) {
            out.back().issuer = Rfc2253(after("Issuer :"));
        } else if (signerPart && line.find("Serial :") != std::string::npos) {
            out.back().serial = after("Serial :");
        } else if (signerPart && line.find("notBefore :") != std::string::npos) {
            out.back().validFrom = PeerTime(after("notBefore :"));
        } else if (signerPart && line.find("notAfter :") != std::string::npos) {
            out.back().validTo = PeerTime(after("notAfter :"));
            signerPart = false;
        }
    }
    return out;
}

const Peer& Osslsigncode() {
    static const Peer peer = FindPeer({"osslsigncode"}, "osslsigncode");
    return peer;
}

const Peer& Openssl() {
    static const Peer peer = FindPeer({"openssl"}, "openssl");
    return peer;
}

std::vector<uint8_t> Source(const std::string& name) { return ReadSourceBytes(kSigned + name); }

TEST(Authenticode, BlocksOfImagesSignedHere) {
    struct Case {
        std::string file;
        bool pe32plus;
    };
    const Case cases[] = {
        {"signed-sha1-pe32.exe", false},
        {"signed-sha256-pe64.exe", true},
        {"signed-nested-pe32.exe", false},
        {"signed-two-nested-pe64.exe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> file = Source(c.file);
        std::string text = c.pe32plus ? ModernCertificates<Pe64>(file) : ModernCertificates<Pe32>(file);
        std::string stem = c.file.substr(0, c.file.find('.'));
        ExpectGolden(text, "image/authenticode_" + stem + ".txt");
    }
}

TEST(Authenticode, BlocksOfDebianSignedEfiImages) {
    // shimx64 carries two entries, each a complete signature of the same image.
    for (const char* name : {"fbx64.efi.signed", "shimx64.efi.signed"}) {
        SCOPED_TRACE(name);
        std::string text =
            ModernCertificates<Pe64>(ReadSourceBytes(std::string("tests/data/imagemisc/") + name));
        ExpectGolden(text, std::string("image/authenticode_") +
                               std::string(name).substr(0, std::string(name).find('.')) + ".txt");
    }
}

// Each file run through the tool and through `osslsigncode verify`: the same signatures, with the same digests, signer, issuer and serial, and the expected check.
TEST(Authenticode, AgreesWithOsslsigncode) {
    if (Osslsigncode().path.empty()) GTEST_SKIP() << Osslsigncode().missing;
    if (Openssl().path.empty()) GTEST_SKIP() << Openssl().missing;
    std::vector<uint8_t> shim = ReadSourceBytes("tests/data/imagemisc/shimx64.efi.signed");
    struct Case {
        std::string name;
        std::function<std::vector<uint8_t>()> bytes;  // empty result: the file is missing
        std::string package;                           // where a missing file comes from
        size_t signatures;
        const char* check;  // of every signature
    };
    auto source = [](std::string n) { return [n] { return Source(n); }; };
    auto real = [](const std::string& package, const std::string& path) {
        return [package, path] {
            std::string f = RealPackageFile(package, path);
            return f.empty() ? std::vector<uint8_t>() : ReadFileBytes(f);
        };
    };
    const std::string grub = "usr/lib/grub/x86_64-efi-signed/";
    const Case cases[] = {
        {"sha1 PE32", source("signed-sha1-pe32.exe"), "", 1, "OK"},
        {"sha256 PE32+ time-stamped", source("signed-sha256-pe64.exe"), "", 1, "OK"},
        {"sha1 with nested sha256", source("signed-nested-pe32.exe"), "", 2, "OK"},
        {"two nested", source("signed-two-nested-pe64.exe"), "", 3, "OK"},
        {"sha256, a byte of a section changed",
         [] {
             auto f = Source("signed-sha256-pe64.exe");
             return WithByteChanged(f, FirstSectionData(f));
         },
         "", 1, "Failed"},
        {"nested, a byte of a section changed",
         [] {
             auto f = Source("signed-nested-pe32.exe");
             return WithByteChanged(f, FirstSectionData(f));
         },
         "", 2, "Failed"},
        {"fbx64", [] { return ReadSourceBytes("tests/data/imagemisc/fbx64.efi.signed"); }, "", 1, "OK"},
        // osslsigncode reads a table of one entry only: each of shim's two on its own.
        {"shimx64 first entry", [&] { return WithSignature(shim, EntryData(shim, 0)); }, "", 1, "OK"},
        {"shimx64 second entry", [&] { return WithSignature(shim, EntryData(shim, 1)); }, "", 1, "OK"},
        {"Debian grubx64", real("grub-efi-amd64-signed", grub + "grubx64.efi.signed"),
         "grub-efi-amd64-signed", 1, "OK"},
        {"Debian gcdx64", real("grub-efi-amd64-signed", grub + "gcdx64.efi.signed"),
         "grub-efi-amd64-signed", 1, "OK"},
        {"Debian shimx64", real("shim-signed", "usr/lib/shim/shimx64.efi.signed"), "shim-signed",
         1, "OK"},  // its first entry
    };
    int compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes();
        if (bytes.empty()) {
            std::printf("skipped %s: %s\n", c.name.c_str(), RealPackageMissing(c.package).c_str());
            continue;
        }
        bool multiEntry = c.name == "Debian shimx64";
        if (multiEntry) bytes = WithSignature(bytes, EntryData(bytes, 0));
        std::string path = WriteTemp(bytes, std::to_string(compared) + ".efi");
        std::string ours = CommandOutput(std::string(TARSEL_BINARY) + " --modern " + path);
        std::string theirs =
            CommandOutput(Osslsigncode().path + " verify -in " + path + " 2>/dev/null");
        std::vector<Signature> a = OurSignatures(ours), b = PeerSignatures(theirs);
        ASSERT_EQ(a.size(), c.signatures) << ours;
        ASSERT_EQ(b.size(), c.signatures) << theirs;
        // The nested signatures compared in one order (the peer lists them in its own).
        auto byDigest = [](const Signature& x, const Signature& y) {
            return x.signedDigest < y.signedDigest;
        };
        std::sort(a.begin() + 1, a.end(), byDigest);
        std::sort(b.begin() + 1, b.end(), byDigest);
        for (size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE("signature " + std::to_string(i));
            EXPECT_EQ(a[i].algorithm, b[i].algorithm);
            EXPECT_EQ(a[i].signedDigest, b[i].signedDigest);
            EXPECT_EQ(a[i].computed, b[i].computed);
            EXPECT_EQ(a[i].check, c.check);
            EXPECT_EQ(a[i].check == "OK", b[i].signedDigest == b[i].computed);
            // After a mismatch the peer lists no certificates; the unchanged file's case
            // compares them.
            if (b[i].signedDigest != b[i].computed && b[i].signer.empty()) continue;
            EXPECT_EQ(a[i].signer, b[i].signer);
            EXPECT_EQ(a[i].issuer, b[i].issuer);
            EXPECT_EQ(a[i].serial, b[i].serial);
            EXPECT_FALSE(b[i].validFrom.empty() || b[i].validTo.empty());
            EXPECT_EQ(a[i].validFrom, b[i].validFrom);
            EXPECT_EQ(a[i].validTo, b[i].validTo);
        }
        // The certificates the SignedData carries, as openssl counts them.
        std::string der = WriteTemp(EntryData(bytes, 0), std::to_string(compared) + ".der");
        std::string certs = CommandOutput(Openssl().path + " pkcs7 -inform DER -in " + der +
                                          " -print_certs -noout | grep -c '^subject='");
        EXPECT_EQ(a[0].certificates, Trim(certs));
        unlink(der.c_str());
        unlink(path.c_str());
        ++compared;
    }
    EXPECT_GE(compared, 9);
}

// A throwaway key and self-signed certificate, made once per test run; "" when openssl
// cannot make one.
const std::string& ThrowawaySigningKey() {
    static const std::string dir = [] {
        std::string d = testing::TempDir() + "tarsel-signing-key-" + std::to_string(getpid());
        int status = -1;
        CommandOutput("mkdir -p " + d + " && " + Openssl().path +
                          " req -x509 -newkey rsa:2048 -nodes -days 2" +
                          " -subj /CN=TARSEL-throwaway -keyout " + d + "/key.pem -out " + d +
                          "/cert.pem >/dev/null 2>&1",
                      &status);
        return status == 0 ? d : std::string();
    }();
    return dir;
}

// `image` signed with the throwaway key (SHA-256); the signed file's path, or "" after a
// failure, which is reported.
std::string SignedHere(const std::vector<uint8_t>& image) {
    static int count = 0;
    std::string in = WriteTemp(image, "built-" + std::to_string(count++) + ".exe");
    std::string out = in + ".signed";
    unlink(out.c_str());  // the signing tool never overwrites a file
    const std::string& key = ThrowawaySigningKey();
    int status = -1;
    std::string log = CommandOutput(Osslsigncode().path + " sign -certs " + key + "/cert.pem -key " + key +
                                        "/key.pem -h sha256 -in " + in + " -out " + out + " 2>&1",
                                    &status);
    unlink(in.c_str());
    EXPECT_EQ(status, 0) << log;
    return status == 0 ? out : std::string();
}

// Built images signed here: the peer's digest of the image and ours agree whatever the
// order of the sections' raw data in the file, with sections without raw data and with
// data after the last section.
TEST(Authenticode, DigestRuleAgreesWithOsslsigncodeOnBuiltImages) {
    if (Osslsigncode().path.empty()) GTEST_SKIP() << Osslsigncode().missing;
    if (Openssl().path.empty()) GTEST_SKIP() << Openssl().missing;
    if (ThrowawaySigningKey().empty()) GTEST_SKIP() << "openssl cannot make a signing key";
    struct Case {
        const char* name;
        bool pe32plus;
        // Per section, the PointerToRawData of its header (-1: where the builder puts its
        // data; 0: no raw data). The builder lays the data out in header order whatever
        // the headers say, so a case names a permutation of those places.
        std::vector<int64_t> rawPointers;
        bool withOverlay;
    };
    const Case cases[] = {
        {"PE32, file order", false, {-1, -1, -1}, false},
        {"PE32+, raw data in reverse order", true, {0xA00, 0x800, 0x600, 0x400}, false},
        {"PE32, a section without raw data between", false, {0x400, 0, 0x200}, true},
        {"PE32+, data after the last section", true, {-1, -1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b(c.pe32plus);
        for (size_t i = 0; i < c.rawPointers.size(); ++i) {
            auto& s = b.AddSection(".s" + std::to_string(i), 0x1000 * static_cast<uint32_t>(i + 1),
                                   0x40000040);
            for (int k = 0; k < 0x180; ++k) s.content.U8(static_cast<uint8_t>(i * 37 + k));
            s.rawPointer = c.rawPointers[i];
            if (c.rawPointers[i] == 0) s.rawSize = 0;
        }
        if (c.withOverlay) b.overlay.Str("data after the sections, signed with them", false);
        std::string out = SignedHere(b.Build().vec());
        ASSERT_FALSE(out.empty());
        std::string ours = CommandOutput(std::string(TARSEL_BINARY) + " --modern " + out);
        std::string theirs =
            CommandOutput(Osslsigncode().path + " verify -in " + out + " 2>/dev/null");
        std::vector<Signature> a = OurSignatures(ours), p = PeerSignatures(theirs);
        ASSERT_EQ(a.size(), 1u) << ours;
        ASSERT_EQ(p.size(), 1u) << theirs;
        EXPECT_EQ(a[0].computed, p[0].computed);
        EXPECT_EQ(a[0].signedDigest, p[0].signedDigest);
        EXPECT_EQ(a[0].check, "OK") << ours;
        unlink(out.c_str());
    }
}

// SHA-256 over the listed [begin, end) ranges of `file`, one after the other.
std::string Sha256Of(const std::vector<uint8_t>& file,
                     const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
    std::vector<uint8_t> all;
    for (auto [begin, end] : ranges) all.insert(all.end(), file.begin() + begin, file.begin() + end);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EXPECT_EQ(EVP_Digest(all.data(), all.size(), md, &n, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (unsigned i = 0; i < n; ++i) hex += "0123456789ABCDEF"[md[i] >> 4], hex += "0123456789ABCDEF"[md[i] & 15];
    return hex;
}

// Raw data that does not lie back to back: a section whose header is emptied after the
// build leaves its bytes in the file as a gap that no section covers. The published rule
// hashes the headers, each section's raw data, then the file from SizeOfHeaders plus the
// sum of every SizeOfRawData on (so with a gap, the end of the last section comes twice
// and the gap never). osslsigncode hashes every byte of the file instead, gaps included,
// except the CheckSum field, the directory entry and the table; it therefore signs a
// digest that this rule does not give, and the report says Failed.
TEST(Authenticode, DigestRuleWithGapsBetweenRawData) {
    if (Osslsigncode().path.empty()) GTEST_SKIP() << Osslsigncode().missing;
    if (Openssl().path.empty()) GTEST_SKIP() << Openssl().missing;
    if (ThrowawaySigningKey().empty()) GTEST_SKIP() << "openssl cannot make a signing key";
    struct Case {
        const char* name;
        bool pe32plus;
        std::vector<bool> gap;  // per section in the builder: emptied into a gap
        bool withOverlay;
    };
    const Case cases[] = {
        {"PE32, a gap between the headers and the first section", false, {true, false, false}, false},
        {"PE32+, a gap between two sections", true, {false, true, false}, false},
        {"PE32, gaps between sections and before the data after them", false, {false, true, false, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b(c.pe32plus);
        for (size_t i = 0; i < c.gap.size(); ++i) {
            auto& s = b.AddSection(".s" + std::to_string(i), 0x1000 * static_cast<uint32_t>(i + 1),
                                   0x40000040);
            for (int k = 0; k < 0x200; ++k) s.content.U8(static_cast<uint8_t>(i * 37 + k + 1));
        }
        if (c.withOverlay) b.overlay.Str("data after the sections, signed with them", false);
        Bytes image = b.Build();
        const uint32_t sizeOfHeaders = b.SectionFileOffset(0);
        std::vector<std::pair<uint64_t, uint64_t>> raw;  // the sections' raw data, file order
        uint64_t sumOfBytesHashed = sizeOfHeaders;
        for (size_t i = 0; i < c.gap.size(); ++i) {
            if (c.gap[i]) {
                image.Put32(b.SectionHeaderOffset(i) + 16, 0);  // SizeOfRawData
                image.Put32(b.SectionHeaderOffset(i) + 20, 0);  // PointerToRawData
            } else {
                raw.emplace_back(b.SectionFileOffset(i), b.SectionFileOffset(i) + 0x200);
                sumOfBytesHashed += 0x200;
            }
        }
        std::string path = SignedHere(image.vec());
        ASSERT_FALSE(path.empty());
        std::vector<uint8_t> file = ReadFileBytes(path);
        Table t = CertificateTable(file);
        ASSERT_EQ(t.offset + t.size, file.size());  // the signing tool appends the table
        uint64_t checkSum = b.OptionalHeaderOffset() + 64, entry = b.DataDirectoryOffset(4);
        std::vector<std::pair<uint64_t, uint64_t>> published = {
            {0, checkSum}, {checkSum + 4, entry}, {entry + 8, sizeOfHeaders}};
        published.insert(published.end(), raw.begin(), raw.end());
        published.emplace_back(sumOfBytesHashed, t.offset);
        const std::vector<std::pair<uint64_t, uint64_t>> everyByte = {
            {0, checkSum}, {checkSum + 4, entry}, {entry + 8, t.offset}};

        std::string ours = CommandOutput(std::string(TARSEL_BINARY) + " --modern " + path);
        std::string theirs = CommandOutput(Osslsigncode().path + " verify -in " + path + " 2>/dev/null");
        std::vector<Signature> a = OurSignatures(ours), p = PeerSignatures(theirs);
        ASSERT_EQ(a.size(), 1u) << ours;
        ASSERT_EQ(p.size(), 1u) << theirs;
        EXPECT_EQ(a[0].computed, Sha256Of(file, published));
        EXPECT_EQ(p[0].computed, Sha256Of(file, everyByte));
        EXPECT_EQ(p[0].signedDigest, p[0].computed);
        EXPECT_EQ(a[0].signedDigest, p[0].signedDigest);
        EXPECT_EQ(a[0].check, "Failed");
        unlink(path.c_str());
    }
}

// --- Signatures changed through OpenSSL, then put back into a signed image ---------------

struct Pkcs7Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Pkcs7Free>;

Pkcs7Ptr Decode(const std::vector<uint8_t>& der) {
    const unsigned char* p = der.data();
    return Pkcs7Ptr(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
}
std::vector<uint8_t> Encode(PKCS7* p7) {
    unsigned char* out = nullptr;
    int n = i2d_PKCS7(p7, &out);
    std::vector<uint8_t> der(out, out + std::max(n, 0));
    OPENSSL_free(out);
    return der;
}
PKCS7_SIGNER_INFO* Signer(PKCS7* p7) { return sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0); }

void AddUnauthenticated(PKCS7_SIGNER_INFO* si, ASN1_OBJECT* oid, const std::vector<uint8_t>& der) {
    X509_ATTRIBUTE* a = X509_ATTRIBUTE_create_by_OBJ(nullptr, oid, V_ASN1_SEQUENCE, der.data(),
                                                     static_cast<int>(der.size()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(X509at_add1_attr(&si->unauth_attr, a), nullptr);
    X509_ATTRIBUTE_free(a);
}

void RemoveSigningTime(PKCS7_SIGNER_INFO* si) {
    int at = X509at_get_attr_by_NID(si->auth_attr, NID_pkcs9_signingTime, -1);
    ASSERT_GE(at, 0);
    X509_ATTRIBUTE_free(X509at_delete_attr(si->auth_attr, at));
}

// A countersignature: the signer's own SignerInfo with only a signing time of `when`.
std::vector<uint8_t> CounterSignature(PKCS7_SIGNER_INFO* si, time_t when) {
    PKCS7_SIGNER_INFO* counter = PKCS7_SIGNER_INFO_new();
    X509_ALGOR_free(counter->digest_alg);
    counter->digest_alg = X509_ALGOR_dup(si->digest_alg);
    X509_ALGOR_free(counter->digest_enc_alg);
    counter->digest_enc_alg = X509_ALGOR_dup(si->digest_enc_alg);
    ASN1_INTEGER_set(counter->version, 1);
    X509_NAME_set(&counter->issuer_and_serial->issuer, si->issuer_and_serial->issuer);
    ASN1_INTEGER_free(counter->issuer_and_serial->serial);
    counter->issuer_and_serial->serial = ASN1_INTEGER_dup(si->issuer_and_serial->serial);
    ASN1_OCTET_STRING_set(counter->enc_digest, reinterpret_cast<const unsigned char*>("x"), 1);
    PKCS7_add_signed_attribute(counter, NID_pkcs9_signingTime, V_ASN1_UTCTIME,
                               ASN1_UTCTIME_set(nullptr, when));
    unsigned char* out = nullptr;
    int n = i2d_PKCS7_SIGNER_INFO(counter, &out);
    std::vector<uint8_t> der(out, out + std::max(n, 0));
    OPENSSL_free(out);
    PKCS7_SIGNER_INFO_free(counter);
    return der;
}

std::string Line(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return "";
    size_t end = text.find('\n', at);
    return Trim(text.substr(at + label.size(), end - at - label.size()));
}

TEST(Authenticode, SigningTimeFromAttributeOrTimestamp) {
    constexpr time_t kThreeOClock = 1767236400;  // 2026-01-01 03:00:00 UTC
    struct Case {
        const char* name;
        const char* file;  // PE32+ unless it says pe32
        bool removeSigningTime, addCountersignature;
        const char* time;
        const char* timestamped;
    };
    const Case cases[] = {
        {"attribute only", "signed-sha1-pe32.exe", false, false, "2026-01-01 00:00:00", "no"},
        {"attribute wins over RFC 3161", "signed-sha256-pe64.exe", false, false,
         "2026-01-01 01:00:00", "yes"},
        {"RFC 3161 only", "signed-sha256-pe64.exe", true, false, "2026-01-01 02:00:00", "yes"},
        {"countersignature only", "signed-sha1-pe32.exe", true, true, "2026-01-01 03:00:00", "yes"},
        {"attribute and countersignature", "signed-sha1-pe32.exe", false, true,
         "2026-01-01 00:00:00", "yes"},
        {"neither", "signed-sha1-pe32.exe", true, false, "none", "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = Source(c.file);
        Pkcs7Ptr p7 = Decode(EntryData(file, 0));
        ASSERT_TRUE(p7);
        PKCS7_SIGNER_INFO* si = Signer(p7.get());
        if (c.removeSigningTime) RemoveSigningTime(si);
        if (c.addCountersignature) {
            AddUnauthenticated(si, OBJ_nid2obj(NID_pkcs9_countersignature),
                               CounterSignature(si, kThreeOClock));
        }
        std::vector<uint8_t> changed = WithSignature(file, Encode(p7.get()));
        bool pe32 = std::string(c.file).find("pe32.") != std::string::npos;
        std::string text = pe32 ? ModernCertificates<Pe32>(changed) : ModernCertificates<Pe64>(changed);
        EXPECT_EQ(Line(text, "Signing time:"), c.time) << text;
        EXPECT_EQ(Line(text, "Timestamped:"), c.timestamped);
        EXPECT_EQ(Line(text, "Digest check:"), "OK");  // the table is not part of the digest
    }
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Authenticode, NestingIsFollowedToABoundedDepth) {
    std::vector<uint8_t> file = Source("signed-sha1-pe32.exe");
    ASN1_OBJECT* nestedOid = OBJ_txt2obj("1.3.6.1.4.1.311.2.4.1", 1);
    std::vector<uint8_t> der = EntryData(file, 0);
    for (int level = 0; level < 7; ++level) {  // seven signatures, each nested in the next
        Pkcs7Ptr outer = Decode(EntryData(file, 0));
        AddUnauthenticated(Signer(outer.get()), nestedOid, der);
        der = Encode(outer.get());
    }
    ASN1_OBJECT_free(nestedOid);
    std::string text = ModernCertificates<Pe32>(WithSignature(file, der));
    // The entry's own signature and four levels below it are shown; the fifth level is
    // counted and noted.
    EXPECT_EQ(Count(text, "Digest check:               OK\n"), 5u) << text;
    EXPECT_EQ(Count(text, "Nested signatures:          1\n"), 5u);
    EXPECT_NE(text.find("\n            Authenticode details:\n"
                        "              not readable: nested deeper than the report follows\n\n"),
              std::string::npos)
        << text;
}

// Damaged signatures: each ends the block with one note and the report goes on; the tool
// reads nothing of the signature beyond the entry's own length.
TEST(Authenticode, DamagedSignatureIsOneNote) {
    std::vector<uint8_t> file = Source("signed-nested-pe32.exe");
    const std::vector<uint8_t> der = EntryData(file, 0);
    // ContentInfo SEQUENCE (long length at 2), the content type OID, [0] (length at 17),
    // the SignedData SEQUENCE (length at 21).
    ASSERT_EQ(der[0], 0x30);
    ASSERT_EQ(der[15], 0xA0);
    ASSERT_EQ(der[19], 0x30);
    auto length16 = [&](size_t at, int delta) {
        std::vector<uint8_t> d = der;
        int v = (d[at] << 8 | d[at + 1]) + delta;
        d[at] = static_cast<uint8_t>(v >> 8);
        d[at + 1] = static_cast<uint8_t>(v);
        return d;
    };
    auto withoutCertificates = [&] {
        Pkcs7Ptr p7 = Decode(der);
        sk_X509_pop_free(p7->d.sign->cert, X509_free);
        p7->d.sign->cert = nullptr;
        return Encode(p7.get());
    };
    const uint32_t full = static_cast<uint32_t>(der.size());
    const uint32_t derLength = 4 + (der[2] << 8 | der[3]);  // the entry pads it to 8 bytes
    struct Case {
        std::string name;
        std::vector<uint8_t> data;
        int64_t entryData;  // the bytes of `data` inside the entry; -1: all of them
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"entry cut to half, the rest of the DER after it", der, full / 2,
         "not DER-encoded PKCS#7 data"},
        {"entry ends one byte before the DER", der, derLength - 1, "not DER-encoded PKCS#7 data"},
        {"entry of 2 bytes", der, 2, "not DER-encoded PKCS#7 data"},
        {"entry without data", der, 0, "not DER-encoded PKCS#7 data"},
        {"ContentInfo length + 1", length16(2, 1), full, "not DER-encoded PKCS#7 data"},
        {"ContentInfo length - 1", length16(2, -1), full, "not DER-encoded PKCS#7 data"},
        {"[0] length + 1", length16(17, 1), full, "not DER-encoded PKCS#7 data"},
        {"SignedData length - 1", length16(21, -1), full, "not DER-encoded PKCS#7 data"},
        {"SignedData length 0xFFFF", length16(21, 0xFFFF - (der[21] << 8 | der[22])), full,
         "not DER-encoded PKCS#7 data"},
        {"certificates removed", withoutCertificates(), -1,
         "the signer's certificate is not in the SignedData"},
        {"not DER at all", std::vector<uint8_t>(64, 'A'), 64, "not DER-encoded PKCS#7 data"},
    };
    const std::regex oneNote(
        R"(Type:     2 \(PKCS_SIGNED_DATA\)\n  Authenticode details:\n    not readable: ([^\n]+)\n\n$)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t inside = static_cast<uint32_t>(c.entryData < 0 ? c.data.size() : c.entryData);
        std::vector<uint8_t> damaged = WithEntry(file, c.data, inside + 8);
        // An exact-size copy, so that a read past the file is a sanitizer report; with the
        // entry cut, the bytes after it are the rest of the signature.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[damaged.size()]);
        std::memcpy(exact.get(), damaged.data(), damaged.size());
        std::string text = ModernCertificates<Pe32>({exact.get(), damaged.size()});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, oneNote)) << text;
        EXPECT_EQ(m[1].str(), c.reason);
        // The entry itself at the very end of the file: nothing after it to read.
        std::vector<uint8_t> last = WithEntry(file, {c.data.begin(), c.data.begin() + inside},
                                              inside + 8);
        std::unique_ptr<uint8_t[]> end(new uint8_t[last.size()]);
        std::memcpy(end.get(), last.data(), last.size());
        EXPECT_EQ(ModernCertificates<Pe32>({end.get(), last.size()}), text);
    }
}

// The signer's names as RFC 2253 text: UTF-8 kept, the characters RFC 2253 escapes
// escaped, and controls escaped as in all text from the file ("\\x1B", "\\x7F", and C1 as
// "\\u009B"), never reaching the terminal. The signer certificate is found by issuer and
// serial, so its subject may change.
TEST(Authenticode, SignerNamesAreUtf8AndEscaped) {
    std::vector<uint8_t> file = Source("signed-sha1-pe32.exe");
    Pkcs7Ptr p7 = Decode(EntryData(file, 0));
    ASSERT_TRUE(p7);
    PKCS7_SIGNER_INFO* si = Signer(p7.get());
    X509* signer = X509_find_by_issuer_and_serial(p7->d.sign->cert, si->issuer_and_serial->issuer,
                                                  si->issuer_and_serial->serial);
    ASSERT_NE(signer, nullptr);
    X509_NAME* name = X509_NAME_new();
    const char* value = "Pr\xC3\xBC" "fung, \x1B[31m \xC2\x9B" "2J\x7F";
    ASSERT_EQ(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(value), -1, -1, 0),
              1);
    ASSERT_EQ(X509_set_subject_name(signer, name), 1);
    X509_NAME_free(name);
    ASSERT_GT(i2d_re_X509_tbs(signer, nullptr), 0);  // drops the certificate's kept encoding
    std::string text = ModernCertificates<Pe32>(WithSignature(file, Encode(p7.get())));
    EXPECT_EQ(Line(text, "Signer:"), "CN=Pr\xC3\xBC" "fung\\, \\x1B[31m \\u009B2J\\x7F") << text;
    EXPECT_EQ(Line(text, "Issuer:"), "CN=TARSEL Test CA,O=TARSEL tests,C=ZZ");
}

// OpenSSL reads no configuration: one that sets the default properties to FIPS ones (no
// provider then offers a digest) leaves the report as it is.
TEST(Authenticode, OpensslConfigurationIsNotRead) {
    std::string config = testing::TempDir() + "tarsel-openssl-" + std::to_string(getpid()) + ".cnf";
    std::ofstream(config) << "openssl_conf = init\n[init]\nalg_section = algorithms\n"
                             "[algorithms]\ndefault_properties = \"fips=yes\"\n";
    std::string run = std::string(TARSEL_BINARY) + " --modern " TARSEL_SOURCE_DIR "/" + kSigned +
                      "signed-sha256-pe64.exe";
    std::string configured = CommandOutput("OPENSSL_CONF=" + config + " " + run);
    unlink(config.c_str());
    EXPECT_EQ(Line(configured, "Digest check:"), "OK") << configured;
    EXPECT_EQ(configured, CommandOutput("env -u OPENSSL_CONF " + run));
}

// Entries start on 8-byte boundaries: a first entry of dwLength 13, padded to 16, then the
// image's own signature. Both are listed, the signature is decoded and checked, and the
// security summary agrees with the listing.
TEST(Authenticode, EntryAfterAPaddedOneIsDecoded) {
    std::vector<uint8_t> file = Source("signed-sha256-pe64.exe");
    Table t = CertificateTable(file);
    ASSERT_EQ(t.offset + t.size, file.size());
    std::vector<uint8_t> two(file.begin(), file.begin() + t.offset);
    Bytes first;
    first.U32(13).U16(0x200).U16(WIN_CERT_TYPE_PKCS_SIGNED_DATA).Append({0x30, 3, 2, 1, 1});
    first.Zeros(3);
    two.insert(two.end(), first.vec().begin(), first.vec().end());
    two.insert(two.end(), file.begin() + t.offset, file.end());
    uint32_t size = t.size + 16;
    std::memcpy(two.data() + SecurityEntryOffset(two) + 4, &size, 4);
    TempFile image(two);

    RunResult plain = RunTarsel({image.path()});
    EXPECT_NE(plain.out.find("Certificates:\n"
                             "  Length:   D\n  Revision: 200\n  Type:     2 (PKCS_SIGNED_DATA)\n"
                             "  Length:   16D8\n  Revision: 200\n  Type:     2 (PKCS_SIGNED_DATA)\n"
                             "\n"),
              std::string::npos)
        << plain.out;
    RunResult modern = RunTarsel({"--modern", image.path()});
    const std::string listing = modern.out.substr(modern.out.find("Certificates:\n"));
    EXPECT_EQ(listing.find("[bad certificate length]"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  Certificate entry 1 of 2\n  Length:   D\n"), std::string::npos);
    size_t second = listing.find("  Certificate entry 2 of 2\n  Length:   16D8\n");
    ASSERT_NE(second, std::string::npos) << listing;
    EXPECT_NE(listing.find("not readable:"), std::string::npos) << listing;
    EXPECT_LT(listing.find("not readable:"), second);
    EXPECT_EQ(Line(listing.substr(second), "Digest check:"), "OK") << listing;
    EXPECT_EQ(Line(modern.out, "Authenticode signature:"), "yes, digest OK");
}

TEST(Authenticode, OnlyUnderModernAndOnlyForType2) {
    std::vector<uint8_t> file = Source("signed-sha1-pe32.exe");
    std::string plain = CaptureBlock<Pe32>(file, [](const auto& image) {
        TextReport report;
        PrintCertificates(report, image);
    });
    EXPECT_EQ(plain.find("Authenticode"), std::string::npos);
    std::vector<uint8_t> x509 = file;
    x509[CertificateTable(file).offset + 6] = 1;  // WIN_CERT_TYPE_X509
    EXPECT_EQ(ModernCertificates<Pe32>(x509).find("Authenticode"), std::string::npos);
}

}  // namespace
}  // namespace tarsel::test
