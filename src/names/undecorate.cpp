// Microsoft C++ name undecoration on LLVM's demangler, behind the platform service's call
// shape: name, buffer, buffer length, flags -> length written or 0.
#include "names/undecorate.h"

#include <llvm/Demangle/Demangle.h>

#include <cstdlib>
#include <cstring>

namespace tarsel {
namespace {

uint32_t g_lastError = 0;

uint32_t Fail(uint32_t error) {
    g_lastError = error;
    return 0;
}

// Copies up to capacity - 1 bytes of text and terminates; returns the length copied.
uint32_t CopyCut(const char* text, size_t length, char* output, uint32_t capacity) {
    size_t n = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(output, text, n);
    output[n] = '\0';
    return static_cast<uint32_t>(n);
}

// The flag bits mapped onto what the LLVM demangler can leave out:
//   NO_MS_KEYWORDS, NO_ALLOCATION_LANGUAGE  -> no calling convention (__cdecl and the like)
//   NO_FUNCTION_RETURNS                     -> no return type
//   NO_ACCESS_SPECIFIERS                    -> no public:/protected:/private:
//   NO_MEMBER_TYPE                          -> no static/virtual
//   NAME_ONLY                               -> all of the above and no variable type
// The other bits (leading underscores, allocation model, this-type qualifiers, throw
// signatures, UDT return model, 32-bit decode) have no counterpart and change nothing.
llvm::MSDemangleFlags DemangleFlags(uint32_t flags) {
    int f = llvm::MSDF_None;
    if (flags & (UNDNAME_NO_MS_KEYWORDS | UNDNAME_NO_ALLOCATION_LANGUAGE)) {
        f |= llvm::MSDF_NoCallingConvention;
    }
    if (flags & UNDNAME_NO_FUNCTION_RETURNS) f |= llvm::MSDF_NoReturnType;
    if (flags & UNDNAME_NO_ACCESS_SPECIFIERS) f |= llvm::MSDF_NoAccessSpecifier;
    if (flags & UNDNAME_NO_MEMBER_TYPE) f |= llvm::MSDF_NoMemberType;
    if (flags & UNDNAME_NAME_ONLY) {
        f |= llvm::MSDF_NoCallingConvention | llvm::MSDF_NoReturnType |
             llvm::MSDF_NoAccessSpecifier | llvm::MSDF_NoMemberType | llvm::MSDF_NoVariableType;
    }
    return static_cast<llvm::MSDemangleFlags>(f);
}

}  // namespace

uint32_t UnDecorateSymbolName(const char* name, char* output, uint32_t outputLength,
                              uint32_t flags) {
    if (!name || !output || outputLength == 0) return Fail(kUndecorateBadParameter);
    size_t length = std::strlen(name);
    if (length > kMaxDecoratedNameLength) {
        CopyCut(name, length, output, outputLength);
        return Fail(kUndecorateBadName);
    }
    // The demangler allocates its result (a caller's buffer could be reallocated by it, so
    // none is passed); the text is copied out and released here.
    size_t consumed = 0;
    int status = 0;
    char* text =
        llvm::microsoftDemangle(name, &consumed, nullptr, nullptr, &status, DemangleFlags(flags));
    if (!text || status != llvm::demangle_success || consumed != length) {
        std::free(text);
        CopyCut(name, length, output, outputLength);
        return Fail(status == llvm::demangle_memory_alloc_failure ? kUndecorateNoMemory
                                                                  : kUndecorateBadName);
    }
    uint32_t written = CopyCut(text, std::strlen(text), output, outputLength);
    std::free(text);
    if (written == 0) {
        // An empty undecorated text cannot be told from a failure: report the raw name.
        CopyCut(name, length, output, outputLength);
        return Fail(kUndecorateBadName);
    }
    return written;
}

uint32_t UndecorateLastError() {
    return g_lastError;
}

}  // namespace tarsel
