// The names of the .NET metadata's flags and enumerations, from ECMA-335 II.23.1 (and the
// SHA-2 hash algorithms that AssemblyHashAlgorithm gained later).
#include "image/dotnet_names.h"

namespace tarsel {
namespace {

// Static tables pair numeric metadata values with the names to print, and each accessor hands out
// one of them as a span that stays valid for the whole run. Some tables list single bits to be
// tested one at a time, while others list the values of a multi-bit field and are matched only
// after masking with the constants in the header.
constexpr NamedValue kAssemblyFlags[] = {
    {0x0001, "PublicKey"},
    {0x0100, "Retargetable"},
    {0x4000, "DisableJITcompileOptimizer"},
    {0x8000, "EnableJITcompileTracking"},
};

constexpr NamedValue kHashAlgorithms[] = {
    {0x0000, "None"},   {0x8003, "MD5"},    {0x8004, "SHA1"},
    {0x800C, "SHA256"}, {0x800D, "SHA384"}, {0x800E, "SHA512"},
};

// None of these bits falls inside the visibility, layout or string format masks, so those fields
// need their own lookup. For 0x00100101 this table gives Sealed and BeforeFieldInit, and the
// remaining 1 is the visibility Public.
constexpr NamedValue kTypeAttributeFlags[] = {
    {0x00000020, "Interface"},       {0x00000080, "Abstract"},
    {0x00000100, "Sealed"},          {0x00000400, "SpecialName"},
    {0x00000800, "RTSpecialName"},   {0x00001000, "Import"},
    {0x00002000, "Serializable"},    {0x00040000, "HasSecurity"},
    {0x00100000, "BeforeFieldInit"}, {0x00200000, "IsTypeForwarder"},
};

constexpr NamedValue kTypeVisibility[] = {
    {0, "NotPublic"},      {1, "Public"},         {2, "NestedPublic"},
    {3, "NestedPrivate"},  {4, "NestedFamily"},   {5, "NestedAssembly"},
    {6, "NestedFamANDAssem"}, {7, "NestedFamORAssem"},
};

// Values keep their position inside kTypeLayoutMask, so the masked value is compared without a
// shift.
constexpr NamedValue kTypeLayout[] = {
    {0x00, "AutoLayout"},
    {0x08, "SequentialLayout"},
    {0x10, "ExplicitLayout"},
};

constexpr NamedValue kTypeStringFormat[] = {
    {0x00000, "AnsiClass"},
    {0x10000, "UnicodeClass"},
    {0x20000, "AutoClass"},
    {0x30000, "CustomFormatClass"},
};

constexpr NamedValue kManifestResourceVisibility[] = {
    {0x0001, "Public"},
    {0x0002, "Private"},
};

}  // namespace

std::span<const NamedValue> AssemblyFlagNames() { return kAssemblyFlags; }
std::span<const NamedValue> HashAlgorithmNames() { return kHashAlgorithms; }
std::span<const NamedValue> TypeAttributeFlagNames() { return kTypeAttributeFlags; }
std::span<const NamedValue> TypeVisibilityNames() { return kTypeVisibility; }
std::span<const NamedValue> TypeLayoutNames() { return kTypeLayout; }
std::span<const NamedValue> TypeStringFormatNames() { return kTypeStringFormat; }
std::span<const NamedValue> ManifestResourceVisibilityNames() { return kManifestResourceVisibility; }

}  // namespace tarsel
