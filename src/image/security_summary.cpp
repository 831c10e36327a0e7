// The security summary: one yes/no line per hardening feature, each decided from the
// structure that records it.
#include "image/security_summary.h"

#include <cstddef>
#include <string>

#include "common/output.h"
#include "common/pe_format.h"
#include "image/image_tables.h"
#include "image/load_config_later.h"
#include "image/load_config_layout.h"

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

void Line(const char* label, const char* value) {
    PrintLabelLine(label, "%s\n", value);
}

template <class W>
bool CetCompatible(const PeImage<W>& image) {
    for (const IMAGE_DEBUG_DIRECTORY& e : ImageDebugEntries(image)) {
        if (e.Type != kDebugTypeExDllCharacteristics || e.SizeOfData < 4) continue;
        const auto* flags = image.File().template At<le32>(e.PointerToRawData);
        if (flags && (*flags & kExCetCompat)) return true;
    }
    return false;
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

template <class W>
std::string WritableExecutableSections(const PeImage<W>& image) {
    std::string names;
    for (const IMAGE_SECTION_HEADER& s : image.Sections()) {
        if ((s.Characteristics & (kScnMemWrite | kScnMemExecute)) !=
            (kScnMemWrite | kScnMemExecute)) {
            continue;
        }
        if (!names.empty()) names += ' ';
        AppendShown(names, FixedString(s.Name, sizeof s.Name).view());
    }
    return names.empty() ? "none" : names;
}

}  // namespace

template <class W>
void PrintSecuritySummary(Report& out, const PeImage<W>& image) {
    const auto* dllFlags = image.File().template At<le16>(
        image.OptionalHeaderOffset() + offsetof(typename W::OptionalHeader, DllCharacteristics));
    uint16_t dll = dllFlags ? dllFlags->value() : 0;
    auto lc = LoadConfigReader::Locate(image);
    auto loadConfigValue = [&](const char* name) -> uint64_t {
        return lc ? lc->Value(name).value_or(0) : 0;
    };

    PrintText("Security features:\n");
    Line("ASLR (DYNAMIC_BASE):", YesNo(dll & kDynamicBase));
    Line("High-entropy VA:", W::kIsPe32Plus ? YesNo(dll & kHighEntropyVa) : "n/a");
    Line("NX (NX_COMPAT):", YesNo(dll & kNxCompat));
    Line("Control Flow Guard:",
         YesNo((dll & kGuardCf) && (loadConfigValue("GuardFlags") & kGuardCfInstrumented)));
    Line("CET shadow stack:", YesNo(CetCompatible(image)));
    if (image.FileHeader().Machine != IMAGE_FILE_MACHINE_I386) {
        Line("SafeSEH:", "n/a");
    } else if (dll & kNoSeh) {
        Line("SafeSEH:", "no SEH");
    } else {
        Line("SafeSEH:", YesNo(loadConfigValue("SEHandlerCount") != 0));
    }
    Line("Stack cookie (/GS):", YesNo(loadConfigValue("SecurityCookie") != 0));
    Line("Force integrity:", YesNo(dll & kForceIntegrity));
    Line("AppContainer:", YesNo(dll & kAppContainer));
    Line("Authenticode signature:", YesNo(HasAuthenticodeSignature(image)));
    Line("W+X sections:", WritableExecutableSections(image).c_str());
    PrintText("\n");
}

#define INSTANTIATE(W) template void PrintSecuritySummary<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
