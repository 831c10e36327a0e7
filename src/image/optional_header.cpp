// Prints the optional header field by field, the checksum verdict and the data directories.
#include "image/optional_header.h"

#include "common/input_view.h"
#include "common/name_tables.h"
#include "common/options.h"
#include "common/output.h"

namespace tarsel {
namespace {

constexpr const char* kDataDirectoryNames[] = {
    "EXPORT",    "IMPORT", "RESOURCE", "EXCEPTION",   "SECURITY",     "BASERELOC", "DEBUG",
    "COPYRIGHT", "GLOBALPTR", "TLS",   "LOAD_CONFIG", "BOUND_IMPORT", "IAT",       "DELAY_IMPORT",
};

constexpr NamedValue kDllCharacteristicNames[] = {
    {0x2000, "WDM_DRIVER"},
};

constexpr NamedValue kSubsystemNames[] = {
    {1, "Native"}, {2, "Windows GUI"}, {3, "Windows character"}, {5, "OS/2 character"},
    {7, "Posix character"},
};

// With --modern: every flag the published format names; the bits 0x0001 to 0x0010 are
// reserved and show as numbers when set.
constexpr NamedValue kModernDllCharacteristicNames[] = {
    {0x0020, "HIGH_ENTROPY_VA"}, {0x0040, "DYNAMIC_BASE"}, {0x0080, "FORCE_INTEGRITY"},
    {0x0100, "NX_COMPAT"},       {0x0200, "NO_ISOLATION"}, {0x0400, "NO_SEH"},
    {0x0800, "NO_BIND"},         {0x1000, "APPCONTAINER"}, {0x2000, "WDM_DRIVER"},
    {0x4000, "GUARD_CF"},        {0x8000, "TERMINAL_SERVER_AWARE"},
};

// With --modern, after the classic names: the published names of the later subsystems.
constexpr NamedValue kLaterSubsystemNames[] = {
    {8, "NATIVE_WINDOWS"},
    {9, "WINDOWS_CE_GUI"},
    {10, "EFI_APPLICATION"},
    {11, "EFI_BOOT_SERVICE_DRIVER"},
    {12, "EFI_RUNTIME_DRIVER"},
    {13, "EFI_ROM"},
    {14, "XBOX"},
    {16, "WINDOWS_BOOT_APPLICATION"},
};

// The names after the "DLL flags" line: classic, the one-entry table's names after the
// label column and one line break; with --modern, every flag on a line of its own.
void PrintDllFlagNames(uint16_t dllFlags) {
    if (Options.modern) {
        ForEachSetFlagOrBit(kModernDllCharacteristicNames, dllFlags, 4,
                            [](const char* name) { Print("    %s\n", name); });
        return;
    }
    ForEachSetFlag(kDllCharacteristicNames, dllFlags,
                   [](const char* name) { PrintLabelLine(" ", "%s", name); });
    if (dllFlags != 0) PrintText("\n");
}

void Line(const char* label, uint32_t value) { PrintLabelLine(label, "%X\n", value); }

}  // namespace

bool VerifyImageChecksum(uint32_t storedCheckSum) {
    if (!OptionalServices.checkSumMappedFile) return false;
    uint32_t headerSum = 0;
    uint32_t checkSum = 0;
    OptionalServices.checkSumMappedFile(InputView.bytes.data(),
                                        static_cast<uint32_t>(InputView.size), &headerSum,
                                        &checkSum);
    return checkSum == storedCheckSum;
}

template <class W>
void PrintOptionalHeader(Report& out, const PeImage<W>& image) {
    using OptionalHeader = typename W::OptionalHeader;
    ByteView file = image.File();
    uint64_t at = image.OptionalHeaderOffset();

    PrintText("Optional Header\n");
    // The fields up to the data directory; a PE32+ header can run past the end of a file
    // that still holds the 248 bytes the validation asks for.
    const auto* h = file.AtPrefix<OptionalHeader>(at, offsetof(OptionalHeader, DataDirectory));
    if (!h) {
        PrintTruncated();
        return;
    }

    PrintLabelLine("Magic", "%04X\n", h->Magic.value());
    PrintLabelLine("linker version", "%u.%02u\n", h->MajorLinkerVersion, h->MinorLinkerVersion);
    Line("size of code", h->SizeOfCode);
    Line("size of initialized data", h->SizeOfInitializedData);
    Line("size of uninitialized data", h->SizeOfUninitializedData);
    Line("entrypoint RVA", h->AddressOfEntryPoint);
    Line("base of code", h->BaseOfCode);
    PrintLabelLine("image base", "%" PRIX64 "\n", uint64_t{h->ImageBase.value()});
    Line("section align", h->SectionAlignment);
    Line("file align", h->FileAlignment);
    PrintLabelLine("required OS version", "%d.%02d\n", h->MajorOperatingSystemVersion.value(),
                   h->MinorOperatingSystemVersion.value());
    PrintLabelLine("image version", "%u.%02u\n", h->MajorImageVersion.value(),
                   h->MinorImageVersion.value());
    PrintLabelLine("subsystem version", "%u.%02u\n", h->MajorSubsystemVersion.value(),
                   h->MinorSubsystemVersion.value());
    Line("Win32 Version", h->Win32VersionValue);
    Line("size of image", h->SizeOfImage);
    Line("size of headers", h->SizeOfHeaders);
    PrintLabelLine("checksum", "%X  (%s)\n", h->CheckSum.value(),
                   VerifyImageChecksum(h->CheckSum) ? "OK" : "Failed");
    const char* later = Options.modern ? NameOf(kLaterSubsystemNames, h->Subsystem, "unknown")
                                       : "unknown";
    PrintLabelLine("Subsystem", "%04X (%s)\n", h->Subsystem.value(),
                   NameOf(kSubsystemNames, h->Subsystem, later));
    uint16_t dllFlags = h->DllCharacteristics;
    PrintLabelLine("DLL flags", "%04X\n", dllFlags);
    PrintDllFlagNames(dllFlags);
    // In PE32+ these four are 64-bit; their low 32 bits are printed.
    Line("stack reserve size", static_cast<uint32_t>(h->SizeOfStackReserve.value()));
    Line("stack commit size", static_cast<uint32_t>(h->SizeOfStackCommit.value()));
    Line("heap reserve size", static_cast<uint32_t>(h->SizeOfHeapReserve.value()));
    Line("heap commit size", static_cast<uint32_t>(h->SizeOfHeapCommit.value()));
    uint32_t count = h->NumberOfRvaAndSizes;
    Line("RVAs & sizes", count);

    PrintText("\nData Directory\n");
    // The count is not capped at 16: the entries go on over whatever follows, up to the end
    // of the file.
    auto entries = file.Span<IMAGE_DATA_DIRECTORY>(image.NtOffset() + W::kDataDirectoryOffset,
                                                   count);
    uint32_t i = 0;
    for (const auto& e : entries) {
        Print("  %-12s rva: %08X  size: %08X\n", NameAt(kDataDirectoryNames, i, "unused"),
              e.VirtualAddress.value(), e.Size.value());
        ++i;
    }
    if (entries.size() < count) PrintTruncated();
}

#define INSTANTIATE(W) template void PrintOptionalHeader<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
