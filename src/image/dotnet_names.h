// Names of the .NET metadata's flags and enumerations (ECMA-335 II.23.1), as data.
#pragma once

#include <span>

#include "report/named_value.h"

namespace tarsel {

// AssemblyFlags (II.23.1.2), one bit each.
std::span<const NamedValue> AssemblyFlagNames();
// AssemblyHashAlgorithm (II.23.1.1).
std::span<const NamedValue> HashAlgorithmNames();

// TypeAttributes (II.23.1.15): the single bits, and the fields that hold an enumeration.
std::span<const NamedValue> TypeAttributeFlagNames();
constexpr uint32_t kTypeVisibilityMask = 0x00000007;
constexpr uint32_t kTypeLayoutMask = 0x00000018;
constexpr uint32_t kTypeStringFormatMask = 0x00030000;
constexpr uint32_t kTypeCustomFormatMask = 0x00C00000;
std::span<const NamedValue> TypeVisibilityNames();
std::span<const NamedValue> TypeLayoutNames();
std::span<const NamedValue> TypeStringFormatNames();

// ManifestResourceAttributes (II.23.1.9).
constexpr uint32_t kManifestResourceVisibilityMask = 0x0007;
std::span<const NamedValue> ManifestResourceVisibilityNames();

// The metadata root's stream names that the report knows (II.24.2.2), for the fuzzing
// dictionary and the tests.
constexpr const char* kTableStreamName = "#~";
constexpr const char* kUncompressedTableStreamName = "#-";
constexpr const char* kStringsStreamName = "#Strings";
constexpr const char* kUserStringsStreamName = "#US";
constexpr const char* kGuidStreamName = "#GUID";
constexpr const char* kBlobStreamName = "#Blob";

}  // namespace tarsel
