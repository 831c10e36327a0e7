// Prints the optional header field by field, the checksum verdict and the data directories.
#include "image/optional_header.h"

#include <cinttypes>
#include <cstddef>
#include <span>

#include "common/name_tables.h"
#include "common/options.h"

namespace tarsel {
namespace {

constexpr const char* kDataDirectoryNames[] = {
    "EXPORT",    "IMPORT", "RESOURCE", "EXCEPTION",   "SECURITY",     "BASERELOC", "DEBUG",
    "COPYRIGHT", "GLOBALPTR", "TLS",   "LOAD_CONFIG", "BOUND_IMPORT", "IAT",       "DELAY_IMPORT",
};

constexpr NamedValue kDllCharacteristicNames[] = {
    {IMAGE_DLLCHARACTERISTICS_WDM_DRIVER, "WDM_DRIVER"},
};

constexpr NamedValue kSubsystemNames[] = {
    {1, "Native"}, {2, "Windows GUI"}, {3, "Windows character"}, {5, "OS/2 character"},
    {7, "Posix character"},
};

// With --modern: every flag the published format names; the bits 0x0001 to 0x0010 are
// reserved and show as numbers when set.
constexpr NamedValue kModernDllCharacteristicNames[] = {
    {IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA, "HIGH_ENTROPY_VA"}, {IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "DYNAMIC_BASE"}, {IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY, "FORCE_INTEGRITY"},
    {IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "NX_COMPAT"},       {IMAGE_DLLCHARACTERISTICS_NO_ISOLATION, "NO_ISOLATION"}, {IMAGE_DLLCHARACTERISTICS_NO_SEH, "NO_SEH"},
    {IMAGE_DLLCHARACTERISTICS_NO_BIND, "NO_BIND"},         {IMAGE_DLLCHARACTERISTICS_APPCONTAINER, "APPCONTAINER"}, {IMAGE_DLLCHARACTERISTICS_WDM_DRIVER, "WDM_DRIVER"},
    {IMAGE_DLLCHARACTERISTICS_GUARD_CF, "GUARD_CF"},        {IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, "TERMINAL_SERVER_AWARE"},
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
// label column and one line break; with --modern, every set bit on a line of its own in bit
// order, the reserved ones as numbers among the names.
void ReportDllFlagNames(Report& out, uint16_t dllFlags) {
    if (Options.modern) {
        ForEachSetFlagOrBitInBitOrder(kModernDllCharacteristicNames, dllFlags, 4,
                                      [&](const char* name) { out.Text("    %s\n", name); });
        return;
    }
    ForEachSetFlag(kDllCharacteristicNames, dllFlags,
                   [&](const char* name) { out.LabelText(" ", "%s", name); });
    if (dllFlags != 0) out.Raw("\n");
}

// A header-block line of one value in hexadecimal.
void Line(Report& out, const char* key, const char* label, uint32_t value) {
    out.LabelField(key, Value::Uint(value), label, "%X\n", value);
}

// A header-block line "major.minor" of a version held in two fields.
void VersionLine(Report& out, const char* majorKey, const char* minorKey, const char* label,
                 unsigned major, unsigned minor) {
    out.Datum(majorKey, Value::Uint(major));
    out.Datum(minorKey, Value::Uint(minor));
    out.LabelText(label, "%u.%02u\n", major, minor);
}

}  // namespace

bool VerifyImageChecksum(ByteView file, uint32_t storedCheckSum) {
    if (!OptionalServices.checkSumMappedFile) return false;
    uint32_t headerSum = 0;
    uint32_t checkSum = 0;
    OptionalServices.checkSumMappedFile(file.data(), static_cast<uint32_t>(file.size()), &headerSum,
                                        &checkSum);
    return checkSum == storedCheckSum;
}

template <class W>
void PrintOptionalHeader(Report& out, const PeImage<W>& image) {
    using OptionalHeader = typename W::OptionalHeader;
    ByteView file = image.File();
    uint64_t at = image.OptionalHeaderOffset();

    uint32_t count = 0;
    {
        auto block = out.Block("optional_header");
        out.Raw("Optional Header\n");
        // The fields up to the data directory; a PE32+ header can run past the end of a
        // file that still holds the 248 bytes the validation asks for.
        const auto* h = file.AtPrefix<OptionalHeader>(at, offsetof(OptionalHeader, DataDirectory));
        if (!h) {
            out.Truncated();
            return;
        }

        uint16_t magic = h->Magic;
        out.LabelField("magic", Value::Uint(magic), "Magic", "%04X\n", magic);
        out.Datum("major_linker_version", Value::Uint(h->MajorLinkerVersion));
        out.Datum("minor_linker_version", Value::Uint(h->MinorLinkerVersion));
        out.LabelText("linker version", "%u.%02u\n", h->MajorLinkerVersion, h->MinorLinkerVersion);
        Line(out, "size_of_code", "size of code", h->SizeOfCode);
        Line(out, "size_of_initialized_data", "size of initialized data", h->SizeOfInitializedData);
        Line(out, "size_of_uninitialized_data", "size of uninitialized data",
             h->SizeOfUninitializedData);
        Line(out, "address_of_entry_point", "entrypoint RVA", h->AddressOfEntryPoint);
        Line(out, "base_of_code", "base of code", h->BaseOfCode);
        uint64_t imageBase = h->ImageBase.value();
        out.LabelField("image_base", Value::Uint(imageBase), "image base", "%" PRIX64 "\n",
                       imageBase);
        Line(out, "section_alignment", "section align", h->SectionAlignment);
        Line(out, "file_alignment", "file align", h->FileAlignment);
        int osMajor = h->MajorOperatingSystemVersion.value();
        int osMinor = h->MinorOperatingSystemVersion.value();
        out.Datum("major_operating_system_version", Value::Uint(static_cast<unsigned>(osMajor)));
        out.Datum("minor_operating_system_version", Value::Uint(static_cast<unsigned>(osMinor)));
        out.LabelText("required OS version", "%d.%02d\n", osMajor, osMinor);
        VersionLine(out, "major_image_version", "minor_image_version", "image version",
                    h->MajorImageVersion.value(), h->MinorImageVersion.value());
        VersionLine(out, "major_subsystem_version", "minor_subsystem_version", "subsystem version",
                    h->MajorSubsystemVersion.value(), h->MinorSubsystemVersion.value());
        Line(out, "win32_version_value", "Win32 Version", h->Win32VersionValue);
        Line(out, "size_of_image", "size of image", h->SizeOfImage);
        Line(out, "size_of_headers", "size of headers", h->SizeOfHeaders);
        uint32_t checkSum = h->CheckSum;
        bool verified = VerifyImageChecksum(file, checkSum);
        out.Datum("check_sum_verified", Value::Bool(verified));
        out.LabelField("check_sum", Value::Uint(checkSum), "checksum", "%X  (%s)\n", checkSum,
                       verified ? "OK" : "Failed");
        uint16_t subsystem = h->Subsystem;
        const char* subsystemName = NameOf(kSubsystemNames, subsystem, nullptr);
        if (!subsystemName && Options.modern) {
            subsystemName = NameOf(kLaterSubsystemNames, subsystem, nullptr);
        }
        out.LabelField("subsystem", Value::Enum(subsystem, subsystemName), "Subsystem",
                       "%04X (%s)\n", subsystem, subsystemName ? subsystemName : "unknown");
        uint16_t dllFlags = h->DllCharacteristics;
        std::span<const NamedValue> dllFlagNames =
            Options.modern ? std::span<const NamedValue>(kModernDllCharacteristicNames)
                           : std::span<const NamedValue>(kDllCharacteristicNames);
        out.LabelField("dll_characteristics", Value::Flags(dllFlags, dllFlagNames), "DLL flags",
                       "%04X\n", dllFlags);
        ReportDllFlagNames(out, dllFlags);
        // In PE32+ these four are 64-bit; their low 32 bits are printed, the whole value is
        // reported.
        struct Sized {
            const char* key;
            const char* label;
            uint64_t value;
        };
        const Sized sizes[] = {
            {"size_of_stack_reserve", "stack reserve size", h->SizeOfStackReserve.value()},
            {"size_of_stack_commit", "stack commit size", h->SizeOfStackCommit.value()},
            {"size_of_heap_reserve", "heap reserve size", h->SizeOfHeapReserve.value()},
            {"size_of_heap_commit", "heap commit size", h->SizeOfHeapCommit.value()},
        };
        for (const Sized& s : sizes) {
            out.LabelField(s.key, Value::Uint(s.value), s.label, "%X\n",
                           static_cast<uint32_t>(s.value));
        }
        count = h->NumberOfRvaAndSizes;
        Line(out, "number_of_rva_and_sizes", "RVAs & sizes", count);
    }

    out.Raw("\nData Directory\n");
    // The count is not capped at 16: the entries go on over whatever follows, up to the end
    // of the file.
    auto entries = file.Span<IMAGE_DATA_DIRECTORY>(image.NtOffset() + W::kDataDirectoryOffset,
                                                   count);
    {
        auto list = out.List("data_directories");
        uint32_t i = 0;
        for (const auto& e : entries) {
            auto item = out.Item();
            const char* name = NameAt(kDataDirectoryNames, i, "unused");
            uint32_t rva = e.VirtualAddress;
            uint32_t size = e.Size;
            out.Datum("name", Value::Text(name));
            out.Datum("virtual_address", Value::Uint(rva));
            out.Datum("size", Value::Uint(size));
            out.Text("  %-12s rva: %08X  size: %08X\n", name, rva, size);
            ++i;
        }
    }
    if (entries.size() < count) out.Truncated();
}

#define INSTANTIATE(W) template void PrintOptionalHeader<W>(Report&, const PeImage<W>&);
TARSEL_FOR_BOTH_WIDTHS(INSTANTIATE)
#undef INSTANTIATE

}  // namespace tarsel
