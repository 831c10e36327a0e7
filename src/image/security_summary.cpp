// The security summary: one line per hardening feature, each decided from the structure
// that records it, and the raw values it was decided from.
#include "image/security_summary.h"

#include <cstddef>
#include <optional>

#include "common/byte_view.h"
#include "common/le_types.h"
#include "common/pe_format.h"
#include "image/image_tables.h"
#include "image/load_config_later.h"
#include "image/load_config_layout.h"
#include "report/shown_text.h"

namespace tarsel {
namespace {

// IMAGE_DLLCHARACTERISTICS_* bits.
constexpr uint16_t kHighEntropyVa = 0x0020;
constexpr uint16_t kDynamicBase = 0x0040;
constexpr uint16_t kForceIntegrity = 0x0080;
constexpr uint16_t kNxCompat = 0x0100;
constexpr uint16_t kNoSeh = 0x0400;
constexpr uint16_t kAppContainer = 0x1000;
constexpr uint16_t kGuardCf = 0x4000;

constexpr uint32_t kDebugTypeExDllCharacteristics = 20;
constexpr uint32_t kExCetCompat = 0x1;  // IMAGE_DLLCHARACTERISTICS_EX_CET_COMPAT

constexpr uint32_t kScnMemExecute = 0x20000000;
constexpr uint32_t kScnMemWrite = 0x80000000;

const char* YesNo(bool b) {
    return b ? "yes" : "no";
}

// One line: the feature under `key`, its value the line's own words.
void Line(Report& out, const char* key, const char* label, const char* value) {
    out.LabelField(key, Value::Text(value), label, "%s\n", value);
}

// The flags of every EX_DLLCHARACTERISTICS debug entry whose four bytes can be read, or'ed
// together; none when there is no such entry.
template <class W>
std::optional<uint32_t> ExDllCharacteristics(const PeImage<W>& image) {
    std::optional<uint32_t> all;
    for (const IMAGE_DEBUG_DIRECTORY& e : ImageDebugEntries(image)) {
        if (e.Type != kDebugTypeExDllCharacteristics || e.SizeOfData < 4) continue;
        if (const auto* flags = image.File().template At<le32>(e.PointerToRawData)) {
            all = all.value_or(0) | flags->value();
        }
    }
    return all;
}

// Entries start on 8-byte boundaries; the walk ends at the first header that is damaged.
template <class W>
bool HasAuthenticodeSignature(const PeImage<W>& image) {
    DataDirectoryEntry dir = image.DataDirectory(IMAGE_DIRECTORY_ENTRY_SECURITY);
    if (dir.VirtualAddress == 0) return false;
    uint64_t offset = dir.VirtualAddress;
    uint64_t remaining = dir.Size;
    while (remaining >= sizeof(WIN_CERTIFICATE)) {
        const auto* cert = image.File().template At<WIN_CERTIFICATE>(offset);
        if (!cert) return false;
        if (cert->wCertificateType == WIN_CERT_TYPE_PKCS_SIGNED_DATA) return true;
        uint64_t length = (uint64_t{cert->dwLength} + 7) & ~uint64_t{7};
        if (cert->dwLength < sizeof(WIN_CERTIFICATE) || length > remaining) return false;
        offset += length;
        remaining -= length;
    }
    return false;
}

// The line of the sections both writable and executable: their names one blank apart (once
// a name with characters was shown, each later one is preceded by a blank, even one without
// characters), or "none" when no name with characters was shown.
template <class W>
void ReportWritableExecutableSections(Report& out, const PeImage<W>& image) {
    out.LabelText("W+X sections:", "%s", "");
    auto list = out.List("writable_executable_sections");
    bool shown = false;
    for (const IMAGE_SECTION_HEADER& s : image.Sections()) {
        if ((s.Characteristics & (kScnMemWrite | kScnMemExecute)) !=
            (kScnMemWrite | kScnMemExecute)) {
            continue;
        }
        auto item = out.Item();
        FileString name = FixedString(s.Name, sizeof s.Name);
        out.Field("name", Value::FileText(name.view()), "%s%s", shown ? " " : "",
                  Shown(name.view()));
        shown = shown || name.length != 0;
    }
    list.Close();
    out.Text("%s\n", shown ? "" : "none");
}

}  // namespace

template <class W>
void PrintSecuritySummary(Report& out, const PeImage<W>& image) {
    const auto* dllFlags = image.File().template At<le16>(
        image.OptionalHeaderOffset() + offsetof(typename W::OptionalHeader, DllCharacteristics));
    uint16_t dll = dllFlags ? dllFlags->value() : 0;
    auto lc = LoadConfigReader::Locate(image);
    auto loadConfigValue = [&](const char* key) -> std::optional<uint64_t> {
        return lc ? lc->Value(key) : std::nullopt;
    };

    // Each line reads what it is decided from when its turn comes.
    auto block = out.Block("security_features");
    out.Text("Security features:\n");
    if (dllFlags) out.Datum("dll_characteristics", Value::Uint(dll));
    Line(out, "aslr", "ASLR (DYNAMIC_BASE):", YesNo(dll & kDynamicBase));
    Line(out, "high_entropy_va",
         "High-entropy VA:", W::kIsPe32Plus ? YesNo(dll & kHighEntropyVa) : "n/a");
    Line(out, "dep", "NX (NX_COMPAT):", YesNo(dll & kNxCompat));
    std::optional<uint64_t> guardFlags = loadConfigValue("guard_flags");
    Line(out, "cfg", "Control Flow Guard:",
         YesNo((dll & kGuardCf) && (guardFlags.value_or(0) & kGuardCfInstrumented)));
    if (guardFlags) out.Datum("guard_flags", Value::Flags(*guardFlags, GuardFlagNames()));
    std::optional<uint32_t> exFlags = ExDllCharacteristics(image);
    Line(out, "cet_shadow_stack", "CET shadow stack:", YesNo(exFlags.value_or(0) & kExCetCompat));
    if (exFlags) out.Datum("ex_dll_characteristics", Value::Uint(*exFlags));
    std::optional<uint64_t> handlerCount;
    if (image.FileHeader().Machine != IMAGE_FILE_MACHINE_I386) {
        Line(out, "safe_seh", "SafeSEH:", "n/a");
    } else if (dll & kNoSeh) {
        Line(out, "safe_seh", "SafeSEH:", "no SEH");
    } else {
        handlerCount = loadConfigValue("se_handler_count");
        Line(out, "safe_seh", "SafeSEH:", YesNo(handlerCount.value_or(0) != 0));
    }
    if (handlerCount) out.Datum("se_handler_count", Value::Uint(*handlerCount));
    std::optional<uint64_t> cookie = loadConfigValue("security_cookie");
    Line(out, "stack_cookie", "Stack cookie (/GS):", YesNo(cookie.value_or(0) != 0));
    if (cookie) out.Datum("security_cookie", Value::Uint(*cookie));
    Line(out, "force_integrity", "Force integrity:", YesNo(dll & kForceIntegrity));
    Line(out, "app_container", "AppContainer:", YesNo(dll & kAppContainer));
    Line(out, "authenticode_signature",
         "Authenticode signature:", YesNo(HasAuthenticodeSignature(image)));
    ReportWritableExecutableSections(out, image);
    out.Text("\n");
}

#define INSTANTIATE(W) template void PrintSecuritySummary<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
