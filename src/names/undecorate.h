// Undecoration of Microsoft C++ names, with the call shape of the platform service that the
// symbol name presentation and the CodeView dump look up at start-up.
#pragma once

#include <cstdint>

namespace tarsel {

// Flag bits of the undecoration call (the published UNDNAME_* values). 0 asks for the full
// text; the others leave parts of it out.
constexpr uint32_t UNDNAME_COMPLETE = 0x0000;
constexpr uint32_t UNDNAME_NO_LEADING_UNDERSCORES = 0x0001;
constexpr uint32_t UNDNAME_NO_MS_KEYWORDS = 0x0002;
constexpr uint32_t UNDNAME_NO_FUNCTION_RETURNS = 0x0004;
constexpr uint32_t UNDNAME_NO_ALLOCATION_MODEL = 0x0008;
constexpr uint32_t UNDNAME_NO_ALLOCATION_LANGUAGE = 0x0010;
constexpr uint32_t UNDNAME_NO_MS_THISTYPE = 0x0020;
constexpr uint32_t UNDNAME_NO_CV_THISTYPE = 0x0040;
constexpr uint32_t UNDNAME_NO_ACCESS_SPECIFIERS = 0x0080;
constexpr uint32_t UNDNAME_NO_THROW_SIGNATURES = 0x0100;
constexpr uint32_t UNDNAME_NO_MEMBER_TYPE = 0x0200;
constexpr uint32_t UNDNAME_NO_RETURN_UDT_MODEL = 0x0400;
constexpr uint32_t UNDNAME_32_BIT_DECODE = 0x0800;
constexpr uint32_t UNDNAME_NAME_ONLY = 0x1000;

// The error numbers left by a failed call (the platform's values for the same causes).
constexpr uint32_t kUndecorateNoMemory = 8;       // ERROR_NOT_ENOUGH_MEMORY
constexpr uint32_t kUndecorateBadName = 13;       // ERROR_INVALID_DATA
constexpr uint32_t kUndecorateBadParameter = 87;  // ERROR_INVALID_PARAMETER

// Decorated names longer than this are not undecorated (the compilers that produce them
// replace longer names by a hash, and the demangler's work grows with the nesting depth).
constexpr uint32_t kMaxDecoratedNameLength = 4096;

// Undecorates `name` into `output` (capacity `outputLength` bytes including the terminating
// zero). Returns the length of the text written (cut to outputLength - 1), or 0 on failure,
// with the cause in UndecorateLastError(). On a failure with a usable buffer the buffer holds
// the raw name, cut the same way. Never writes beyond outputLength bytes.
uint32_t UnDecorateSymbolName(const char* name, char* output, uint32_t outputLength,
                              uint32_t flags);

// The error number of the last failed UnDecorateSymbolName call (0 before any failure).
uint32_t UndecorateLastError();

}  // namespace tarsel
