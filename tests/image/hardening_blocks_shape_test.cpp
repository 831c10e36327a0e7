// The TLS directory, the load configuration, the security summary and the Authenticode
// block told to the shape-checking renderer: every scope closed, every key in a block or an
// item and unique there, the published keys present, and the same text as the text
// renderer prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/pe_format.h"
#include "image/authenticode.h"
#include "image/block_capture.h"
#include "image/image_tables.h"
#include "image/security_summary.h"
#include "report/text_report.h"
#include "support/golden.h"
#include "support/shape_report.h"

namespace tarsel::test {
namespace {

// Bits of the mask that ReportBlocks tests one by one. The order of the blocks comes from
// ReportBlocks, not from the mask: kLoadConfig | kSecurity is 6 and prints the load configuration,
// then the summary.
enum Blocks : unsigned { kTls = 1, kLoadConfig = 2, kSecurity = 4, kAuthenticode = 8 };

// Takes the renderer as a plain Report, so the shape checker, the text renderer and the value
// recorder are all driven by the same calls and can be compared. The return type has to stay void
// because of the ASSERT macros, which leave only this function when they fail; the caller carries
// on.
template <class W>
void ReportBlocks(Report& out, const PeImage<W>& image, unsigned blocks) {
    if (blocks & kTls) PrintTlsDirectory(out, image);
    if (blocks & kLoadConfig) PrintLoadConfig(out, image);
    if (blocks & kSecurity) PrintSecuritySummary(out, image);
    if (blocks & kAuthenticode) {
        // The signature of the table's first entry.
        uint32_t at = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY).VirtualAddress;
        // The address in the security directory is a file offset, unlike those of the other
        // directories, so it goes to the file view without a section lookup.
        const auto* cert = image.File().template At<WIN_CERTIFICATE>(at);
        ASSERT_NE(cert, nullptr);
        // dwLength is unsigned and counts the header too. A value below 8 would wrap in the
        // subtraction below and ask for a huge range.
        ASSERT_GE(cert->dwLength, sizeof(WIN_CERTIFICATE));
        ImageDigests digests(DigestLayoutOf(image));
        PrintAuthenticodeSignature(
            out, image.File().Bytes(at + sizeof(WIN_CERTIFICATE), cert->dwLength - 8), digests);
    }
}

// A PE32 image whose load configuration claims 0xC0 bytes, of which the file holds 100 (the
// block ends with the truncation note), with a writable code section that holds the one
// certificate entry: one without PKCS#7 data.
std::vector<uint8_t> DamagedImage() {
    ImageBuilder b(false);
    b.machine = IMAGE_FILE_MACHINE_I386;
    // The flags are code, execute, read and write, which makes this the section the summary lists
    // as writable and executable. Its content is the certificate entry: 4 + 2 + 2 bytes of header
    // and 8 of data make the 16 in the length field. The data starts with the byte 0x78, not with
    // the 0x30 that opens a DER sequence.
    b.AddSection(".text", 0x1000, 0xE0000020)
        .content.U32(16)
        .U16(0x200)
        .U16(WIN_CERT_TYPE_PKCS_SIGNED_DATA)
        .U32(0x12345678)
        .U32(0);
    Bytes& lc = b.AddSection(".rdata", 0x2000, 0x40000040).content;
    lc.Zeros(0xC0);
    lc.Put32(0, 0xC0);
    // The directory claims only 0x40 bytes, while the structure's own Size says 0xC0. The case
    // expects code_integrity_catalog, at offset 0x5E, so the block has to be read past the
    // directory's size.
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, 0x2000, 0x40);
    b.SetDataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY, b.SectionFileOffset(0), 16);
    Bytes file = b.Build();
    // Cut after Build, so the section header still promises the full raw data. The 100 bytes kept
    // include the catalog field, which ends at 96, and stop well before 0xC0. The certificate lies
    // in the earlier section and survives.
    file.Truncate(b.SectionFileOffset(1) + 100);
    return file.vec();
}

struct ShapeCase {
    const char* what;
    const char* fixture;  // under tests/data; none: DamagedImage()
    bool modern;
    unsigned blocks;
    // A subset is enough: keys reported beyond these do not fail the case.
    std::vector<std::string> paths;  // among the key paths reported
};

// clang-format off
const ShapeCase kCases[] = {
    {"PE32 load configuration and summary", "hardened/clang-x86-hardened.exe", true,
     kLoadConfig | kSecurity,
     {"load_config.size", "load_config.major_version", "load_config.se_handler_count",
      "security_features.safe_seh", "security_features.se_handler_count"}},
    {"PE32+ load configuration with the guard table's stride", "hardened/clang-x64-hardened.exe",
     true, kLoadConfig | kSecurity,
     {"load_config.guard_flags", "load_config.guard_cf_function_table_stride",
      "load_config.guard_memcpy_function_pointer", "security_features.cfg"}},
    {"the classic load configuration", "hardened/clang-x64-hardened.exe", false, kLoadConfig,
     {"load_config.time_date_stamp", "load_config.edit_list"}},
    {"TLS, summary and a signature with two nested ones", "authenticode/signed-two-nested-pe64.exe",
     true, kTls | kSecurity | kAuthenticode,
     {"tls.address_of_callbacks", "security_features.authenticode_signature",
      "authenticode.digest", "authenticode.digest_ok", "authenticode.signing_time",
      "authenticode.signer_not_before", "authenticode.signer_not_after",
      "security_features.authenticode_digest_ok", "security_features.relocs_stripped",
      "authenticode.nested_signatures[1].timestamped"}},
    {"PE32 TLS", "mingw/mingw-i686-exe.exe", false, kTls, {"tls.characteristics"}},
    {"truncated load configuration, W+X section, unreadable signature", nullptr, true,
     kLoadConfig | kSecurity | kAuthenticode,
     {"load_config.code_integrity_catalog",
      "security_features.writable_executable_sections[0].name", "authenticode.unreadable"}},
};
// clang-format on

// The text that `f` prints, called with the image over `file` in its own width.
template <class F>
std::string OnImage(const std::vector<uint8_t>& file, F f) {
    ByteView v(file.data(), file.size());
    // The optional header's magic follows the 4-byte signature and the 20-byte file header, hence
    // 24. 0x20B selects PE32+, and any other value is taken as PE32. The file must hold a DOS
    // header, since its e_lfanew is read first.
    bool pe32plus = v.U16OrZero(v.At<IMAGE_DOS_HEADER>(0)->e_lfanew + 24) == 0x20B;
    return pe32plus ? CaptureBlock<Pe64>(file, f) : CaptureBlock<Pe32>(file, f);
}

TEST(HardeningBlocksShape, WellShapedAndTheSameText) {
    for (const ShapeCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file =
            c.fixture ? ReadSourceBytes(std::string("tests/data/") + c.fixture) : DamagedImage();
        // Stops the whole test, later cases included, before OnImage reads the headers of a
        // fixture that gave no bytes.
        ASSERT_FALSE(file.empty());
        OptionsRecord o;
        o.modern = c.modern;
        // Set before both captures, so that the two renderers run under the same options.
        ScopedOptions scoped(o);
        ShapeReport shape;
        std::string shapeText = OnImage(file, [&](const auto& image) {
            shape.BeginFile();
            ReportBlocks(shape, image, c.blocks);
            shape.EndFile();
        });
        std::string plainText = OnImage(file, [&](const auto& image) {
            TextReport report;
            ReportBlocks(report, image, c.blocks);
        });
        EXPECT_THAT(shape.Faults(), testing::IsEmpty());
        // Without this, two empty texts would pass the comparison below.
        EXPECT_FALSE(plainText.empty());
        EXPECT_EQ(shapeText, plainText);
        for (const std::string& path : c.paths) {
            EXPECT_THAT(shape.FieldPaths(), testing::Contains(path));
        }
    }
}

// Records the kind and the raw value of each keyed value by its path ("a.b[1].c"), copied,
// and prints nothing.
class ValueRecorder final : public Report {
  public:
    struct Recorded {
        Value::Kind kind;
        uint64_t number;
        std::string bytes;  // text or bytes
    };
    // The first value of a path stays, because emplace leaves an existing key alone.
    std::map<std::string, Recorded> values;

    void Note(NoteKind, int, const char*) override {}
    uint64_t IncompleteNotes() const override { return 0; }
    void BeginFile() override {}
    void EndFile() override {}

  protected:
    // An item takes its number from the counter of the scope around it and ignores its key; other
    // scopes add their key with a dot. Opening "authenticode", "nested_signatures" and then two
    // items in turn gives "authenticode.nested_signatures[0]" and
    // "authenticode.nested_signatures[1]".
    void Open(ScopeKind kind, const char* key) override {
        std::string name =
            kind == ScopeKind::Item ? "[" + std::to_string(items_.back()++) + "]" : Path(key);
        if (kind == ScopeKind::Item) name = path_.back() + name;
        path_.push_back(name);
        // The new scope counts its own items from 0. The parent's counter was already advanced
        // above, before this push changes what back() refers to.
        items_.push_back(0);
    }
    // Both stacks shrink together, which uncovers the parent's counter, so its next item continues
    // the numbering.
    void Close() override {
        path_.pop_back();
        items_.pop_back();
    }
    void EmitDatum(const char* key, const Value& v) override {
        // The length is passed explicitly because raw bytes such as a digest may contain zeros. A
        // value without text is stored with an empty string.
        values.emplace(
            Path(key),
            Recorded{v.kind, v.number, std::string(v.text ? v.text : "", v.text ? v.length : 0)});
    }
    // The label and the format arguments are dropped, so what is recorded is the value before any
    // formatting.
    void Emit(const char* key, const Value& v, const char*, const char*, va_list) override {
        EmitDatum(key, v);
    }
    void Layout(const char*, va_list) override {}
    void Layout(std::string_view) override {}
    void LabelLayout(const char*, const char*, va_list) override {}

  private:
    std::string Path(const char* key) const {
        return path_.back().empty() ? key : path_.back() + "." + key;
    }
    // The empty root path keeps back() valid outside any scope and gives top-level keys no leading
    // dot. items_ runs parallel to it, one counter per open scope.
    std::vector<std::string> path_{""};
    std::vector<int> items_{0};
};

std::string Hex(const std::string& bytes) {
    std::string out;
    char two[3];
    // Unsigned, because a signed char of 0x80 or more would be sign-extended and print as more
    // than two digits.
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

TEST(HardeningBlocksShape, ValuesAreTheRawOnes) {
    OptionsRecord o;
    o.modern = 1;
    ScopedOptions scoped(o);
    ValueRecorder hardened;
    OnImage(ReadSourceBytes("tests/data/hardened/clang-x64-hardened.exe"),
            [&](const auto& image) { ReportBlocks(hardened, image, kLoadConfig | kSecurity); });
    auto& lc = hardened.values;
    EXPECT_EQ(lc["load_config.time_date_stamp"].kind, Value::Kind::Stamp);
    EXPECT_EQ(lc["load_config.time_date_stamp"].number, 0x5F3A1B2Cu);
    EXPECT_EQ(lc["load_config.major_version"].number, 3u);
    EXPECT_EQ(lc["load_config.minor_version"].number, 1u);
    EXPECT_EQ(lc["load_config.csd_version"].number, 2u);
    EXPECT_EQ(lc["load_config.guard_flags"].kind, Value::Kind::Flags);
    EXPECT_EQ(lc["load_config.guard_flags"].number, 0x500u);
    // Each entry is a 4-byte RVA plus as many extra bytes as the top four bits of the guard flags
    // say: 0x500 >> 28 is 0, so the stride is 4.
    EXPECT_EQ(lc["load_config.guard_cf_function_table_stride"].number, 4u);
    EXPECT_EQ(lc["load_config.security_cookie"].number, 0x140003000u);
    EXPECT_EQ(lc["security_features.cfg"].bytes, "yes");
    EXPECT_EQ(lc["security_features.safe_seh"].bytes, "n/a");
    EXPECT_EQ(lc["security_features.aslr"].bytes, "yes");
    EXPECT_EQ(lc["security_features.relocs_stripped"].kind, Value::Kind::Bool);
    EXPECT_EQ(lc["security_features.relocs_stripped"].number, 0u);
    EXPECT_EQ(lc["security_features.base_relocation_directory"].number, 1u);
    EXPECT_EQ(lc["security_features.stack_cookie"].bytes, "yes (SecurityCookie registered)");
    EXPECT_EQ(lc["security_features.security_cookie"].number, 0x140003000u);
    EXPECT_EQ(lc["security_features.authenticode_signature"].bytes, "no");
    // Asked with count, since operator[] would insert the missing key.
    EXPECT_EQ(lc.count("security_features.authenticode_digest_ok"), 0u);

    ValueRecorder signedImage;
    // The recorder prints nothing, so the captured text is the TextReport's signature block alone,
    // taken from the same image as the recorded values.
    std::string text =
        OnImage(ReadSourceBytes("tests/data/authenticode/signed-two-nested-pe64.exe"),
                [&](const auto& image) {
                    ReportBlocks(signedImage, image, kSecurity | kAuthenticode);
                    TextReport report;
                    ReportBlocks(report, image, kAuthenticode);
                });
    auto& a = signedImage.values;
    EXPECT_EQ(a["authenticode.digest"].kind, Value::Kind::Bytes);
    // Ties the two forms together: the recorder holds the digest as raw bytes, the text shows them
    // as upper-case hex.
    EXPECT_NE(
        text.find("Signed digest:              " + Hex(a["authenticode.digest"].bytes) + "\n"),
        std::string::npos);
    EXPECT_EQ(a["authenticode.computed_digest"].bytes, a["authenticode.digest"].bytes);
    EXPECT_EQ(a["authenticode.digest_ok"].kind, Value::Kind::Bool);
    EXPECT_EQ(a["authenticode.digest_ok"].number, 1u);
    EXPECT_EQ(a["authenticode.signer_subject"].bytes, "CN=TARSEL Test Signer,O=TARSEL tests,C=ZZ");
    EXPECT_EQ(a["authenticode.certificate_count"].number, 2u);
    // The signer certificate is valid from 2026-12-24 15:39:28 to 2126-11-30 15:39:28 UTC.
    EXPECT_EQ(a["authenticode.signer_not_before"].kind, Value::Kind::Stamp);
    EXPECT_EQ(a["authenticode.signer_not_before"].number, 1798126768u);
    // Above 2^32, so the value must be carried in 64 bits. It is 36500 days after the start, 100
    // times 365; the 24 leap days between move the date from 24 December back to 30 November.
    EXPECT_EQ(a["authenticode.signer_not_after"].number, 4951726768u);
    EXPECT_NE(text.find("    Valid from:                 2026-12-24 15:39:28\n"
                        "    Valid to:                   2126-11-30 15:39:28\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(a["security_features.authenticode_signature"].bytes, "yes, digest OK");
    EXPECT_EQ(a["security_features.authenticode_digest_ok"].kind, Value::Kind::Bool);
    EXPECT_EQ(a["security_features.authenticode_digest_ok"].number, 1u);
    // 2026-01-01 00:00:00 and 01:00:00 UTC.
    EXPECT_EQ(a["authenticode.signing_time"].kind, Value::Kind::Stamp);
    EXPECT_EQ(a["authenticode.signing_time"].number, 1767225600u);
    // 3600 seconds after the outer signature's time, which shows that a nested signature reports
    // its own.
    EXPECT_EQ(a["authenticode.nested_signatures[0].signing_time"].number, 1767229200u);
    EXPECT_EQ(a["authenticode.nested_signatures[1].digest_algorithm"].bytes, "sha512");
    EXPECT_EQ(a["authenticode.nested_signatures[1].timestamped"].number, 1u);
}

}  // namespace
}  // namespace tarsel::test
