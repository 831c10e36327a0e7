// The security summary: one line per hardening feature, each decided from the structure
// that records it, and the raw values it was decided from.
#include "image/security_summary.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

#include "common/byte_view.h"
#include "common/le_types.h"
#include "common/pe_format.h"
#include "common/rva_lookup.h"
#include "image/authenticode.h"
#include "image/certificate_walk.h"
#include "image/image_tables.h"
#include "image/load_config_later.h"
#include "image/load_config_layout.h"
#include "report/shown_text.h"

namespace tarsel {
namespace {

// What a line says when what it is decided from lies past the end of the file (a copy cut
// short): neither yes nor no.
constexpr const char* kPastEnd = "unknown (past end of file)";

const char* YesNo(bool b) {
    return b ? "yes" : "no";
}

// One line: the feature under `key`, its value the line's own words.
void Line(Report& out, const char* key, const char* label, const char* value) {
    out.LabelField(key, Value::Text(value), label, "%s\n", value);
}

// A field that may be absent, present, or lie past the end of the file.
struct FieldRead {
    std::optional<uint64_t> value;  // none: absent, or past the end
    bool pastEnd = false;
};

// True when the section table runs past the end of the file: an RVA that lies in no section
// the file holds may lie in one of the others.
bool SectionTableCut(const ImageView& image) {
    return image.Sections().size() < image.NumberOfSections();
}

// A later load configuration field (SecurityCookie and after): absent without a load
// configuration or beyond its Size; past the end when Size (or the directory's Size field
// itself) lies past the end of the file, Size covers the field but the file does not, or
// the directory lies in no section that the file holds and the section table is cut.
template <class W>
FieldRead LoadConfigValue(const PeImage<W>& image, const std::optional<LoadConfigReader>& lc,
                          const char* key) {
    if (!lc) {
        bool set = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG).VirtualAddress != 0;
        return {std::nullopt, set && SectionTableCut(image)};
    }
    if (!lc->Size()) return {std::nullopt, true};
    for (const LoadConfigField& f : LoadConfigFields()) {
        if (!f.key || std::strcmp(f.key, key) != 0) continue;
        if (!lc->InsideSize(f)) return {};
        std::optional<uint64_t> v = lc->InFile(f);
        return {v, !v};
    }
    return {};
}

// The flags of every EX_DLLCHARACTERISTICS debug entry whose four bytes can be read, or'ed
// together (none when there is no such entry); past the end when an entry's bytes, or
// entries that the directory's Size counts, lie past the end of the file.
template <class W>
FieldRead ExDllCharacteristics(const PeImage<W>& image) {
    FieldRead read;
    std::span<const IMAGE_DEBUG_DIRECTORY> entries = ImageDebugEntries(image);
    for (const IMAGE_DEBUG_DIRECTORY& e : entries) {
        if (e.Type != IMAGE_DEBUG_TYPE_EX_DLLCHARACTERISTICS || e.SizeOfData < 4) continue;
        if (const auto* flags = image.File().template At<le32>(e.PointerToRawData)) {
            read.value = read.value.value_or(0) | flags->value();
        } else {
            read.pastEnd = true;
        }
    }
    // Size counts at least Size / 28 entries however the directory is read; fewer in the
    // file means that the file ends inside it (when the directory was found at all, or may
    // lie in a section whose header is past the end).
    DataDirectoryEntry dir = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_DEBUG);
    if (dir.VirtualAddress != 0 && entries.size() < dir.Size / sizeof(IMAGE_DEBUG_DIRECTORY) &&
        (!entries.empty() || RvaToPointer(dir.VirtualAddress, image) || SectionTableCut(image))) {
        read.pastEnd = true;
    }
    return read;
}

// The signature line's words: every PKCS_SIGNED_DATA entry of the certificate table is
// checked as its block checks it, with the image's digests. Entries start on 8-byte
// boundaries; the walk ends at a header past the end of the file, or at a length that
// cannot be followed.
template <class W>
const char* AuthenticodeSignature(Report& out, const PeImage<W>& image, ImageDigests& digests) {
    DataDirectoryEntry dir = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY);
    if (dir.VirtualAddress == 0) return "no";
    ByteView file = image.File();
    std::optional<SignatureCheck> check;
    bool pastEnd = false;
    CertificateWalk walk(file, dir);
    // Every entry taken is at least 8 bytes long and lies in the file.
    while (const WIN_CERTIFICATE* cert = walk.Next()) {
        if (!walk.LengthFits()) break;
        uint64_t offset = walk.Offset();
        uint32_t length = cert->dwLength;
        if (!file.Contains(offset, length)) {
            pastEnd = true;
            break;
        }
        if (cert->wCertificateType == WIN_CERT_TYPE_PKCS_SIGNED_DATA) {
            SignatureCheck c = CheckSignature(
                file.Bytes(offset + sizeof(WIN_CERTIFICATE), length - sizeof(WIN_CERTIFICATE)),
                digests);
            if (!check || c > *check) check = c;  // failed over OK over not readable
        }
        if (!walk.Step()) break;
    }
    if (walk.HeaderCut()) pastEnd = true;
    if (!check) return pastEnd ? kPastEnd : "no";
    if (*check != SignatureCheck::kNotReadable) {
        out.Datum("authenticode_digest_ok", Value::Bool(*check == SignatureCheck::kDigestOk));
    }
    switch (*check) {
        case SignatureCheck::kDigestOk:
            return "yes, digest OK";
        case SignatureCheck::kDigestFailed:
            return "yes, digest check failed";
        case SignatureCheck::kNotReadable:
            break;
    }
    return "yes, not readable";
}

// The line of the sections both writable and executable: their names one blank apart (once
// a name with characters was shown, each later one is preceded by a blank, even one without
// characters), or "none" when no name with characters was shown. When the section table
// runs past the end of the file, what it does not hold is unknown.
template <class W>
void ReportWritableExecutableSections(Report& out, const PeImage<W>& image) {
    out.LabelText("W+X sections:", "%s", "");
    auto list = out.List("writable_executable_sections");
    bool shown = false;
    for (const IMAGE_SECTION_HEADER& s : image.Sections()) {
        if ((s.Characteristics & (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE)) !=
            (IMAGE_SCN_MEM_WRITE | IMAGE_SCN_MEM_EXECUTE)) {
            continue;
        }
        auto item = out.Item();
        FileString name = FixedString(s.Name, sizeof s.Name);
        out.Field("name", Value::FileText(name.view()), "%s%s", shown ? " " : "",
                  Shown(name.view()));
        shown = shown || name.length != 0;
    }
    list.Close();
    if (SectionTableCut(image)) {
        uint64_t missing = image.NumberOfSections() - image.Sections().size();
        out.Datum("section_headers_past_end_of_file", Value::Uint(missing));
        out.Text("%s%s\n", shown ? ", the rest " : "", kPastEnd);
    } else {
        out.Text("%s\n", shown ? "" : "none");
    }
}

}  // namespace

template <class W>
void PrintSecuritySummary(Report& out, const PeImage<W>& image, ImageDigests& digests) {
    const IMAGE_FILE_HEADER& fh = image.FileHeader();
    const auto* dllFlags = image.File().template At<le16>(
        image.OptionalHeaderOffset() + offsetof(typename W::OptionalHeader, DllCharacteristics));
    uint16_t dll = dllFlags ? dllFlags->value() : 0;
    auto flagLine = [&](const char* key, const char* label, uint16_t flag) {
        Line(out, key, label, dllFlags ? YesNo(dll & flag) : kPastEnd);
    };
    auto lc = LoadConfigReader::Locate(image);

    // Each line reads what it is decided from when its turn comes.
    auto block = out.Block("security_features");
    out.Text("Security features:\n");
    if (dllFlags) out.Datum("dll_characteristics", Value::Uint(dll));
    DataDirectoryEntry relocations = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
    bool relocationDirectory = relocations.VirtualAddress != 0 && relocations.Size != 0;
    bool relocsStripped = fh.Characteristics & IMAGE_FILE_RELOCS_STRIPPED;
    const char* aslr = !dllFlags                  ? kPastEnd
                       : !(dll & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE)    ? "no"
                       : relocsStripped || !relocationDirectory
                           ? "yes, but relocations stripped"
                           : "yes";
    Line(out, "aslr", "ASLR (DYNAMIC_BASE):", aslr);
    out.Datum("relocs_stripped", Value::Bool(relocsStripped));
    out.Datum("base_relocation_directory", Value::Bool(relocationDirectory));
    if (W::kIsPe32Plus) {
        flagLine("high_entropy_va", "High-entropy VA:", IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA);
    } else {
        Line(out, "high_entropy_va", "High-entropy VA:", "n/a");
    }
    flagLine("dep", "NX (NX_COMPAT):", IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
    FieldRead guardFlags = LoadConfigValue(image, lc, "guard_flags");
    const char* cfg = !dllFlags                ? kPastEnd
                      : !(dll & IMAGE_DLLCHARACTERISTICS_GUARD_CF)      ? "no"
                      : guardFlags.pastEnd     ? kPastEnd
                                               : YesNo(guardFlags.value.value_or(0) &
                                                       kGuardCfInstrumented);
    Line(out, "cfg", "Control Flow Guard:", cfg);
    if (guardFlags.value) {
        out.Datum("guard_flags", Value::Flags(*guardFlags.value, GuardFlagNames()));
    }
    FieldRead exFlags = ExDllCharacteristics(image);
    bool cet = exFlags.value.value_or(0) & IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT;
    Line(out, "cet_shadow_stack", "CET shadow stack:",
         cet ? "yes" : exFlags.pastEnd ? kPastEnd : "no");
    if (exFlags.value) out.Datum("ex_dll_characteristics", Value::Uint(*exFlags.value));
    FieldRead handlerCount;
    if (fh.Machine != IMAGE_FILE_MACHINE_I386) {
        Line(out, "safe_seh", "SafeSEH:", "n/a");
    } else if (!dllFlags) {
        Line(out, "safe_seh", "SafeSEH:", kPastEnd);
    } else if (dll & IMAGE_DLLCHARACTERISTICS_NO_SEH) {
        Line(out, "safe_seh", "SafeSEH:", "no SEH");
    } else {
        handlerCount = LoadConfigValue(image, lc, "se_handler_count");
        Line(out, "safe_seh", "SafeSEH:",
             handlerCount.pastEnd ? kPastEnd : YesNo(handlerCount.value.value_or(0) != 0));
    }
    if (handlerCount.value) out.Datum("se_handler_count", Value::Uint(*handlerCount.value));
    FieldRead cookie = LoadConfigValue(image, lc, "security_cookie");
    Line(out, "stack_cookie", "Stack cookie:",
         cookie.pastEnd                 ? kPastEnd
         : cookie.value.value_or(0) != 0 ? "yes (SecurityCookie registered)"
                                         : "no");
    if (cookie.value) out.Datum("security_cookie", Value::Uint(*cookie.value));
    flagLine("force_integrity", "Force integrity:", IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY);
    flagLine("app_container", "AppContainer:", IMAGE_DLLCHARACTERISTICS_APPCONTAINER);
    // The digest check, reported as data, decides the line's words.
    const char* signature = AuthenticodeSignature(out, image, digests);
    Line(out, "authenticode_signature", "Authenticode signature:", signature);
    ReportWritableExecutableSections(out, image);
    out.Text("\n");
}

#define INSTANTIATE(W) \
    template void PrintSecuritySummary<W>(Report&, const PeImage<W>&, ImageDigests&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
