// Symbol names as the report shows them: Microsoft names through the undecoration service,
// Itanium names through libiberty's demangler, everything else as stored.
#include "names/symbol_names.h"

#include <csetjmp>
#include <cstring>
#include <string>

// libiberty's header declares basename() unless told that the C library already has it.
#define HAVE_DECL_BASENAME 1
#include <demangle.h>

#include "common/options.h"
#include "common/output.h"
#include "names/undecorate.h"

namespace tarsel {
namespace {

// The result buffer of the undecoration service and of the failure text of a debug run.
constexpr uint32_t kResultBufferSize = 1024;
char g_result[kResultBufferSize];

// Limits on the Itanium demangler. The demangler keeps tables proportional to the name on
// the stack, and substitutions can make its text grow exponentially with the name's length;
// names beyond these limits (only ever seen in damaged or crafted files) print as stored.
constexpr size_t kMaxMangledLength = 32 * 1024;
constexpr size_t kMaxDemangledLength = 64 * 1024;

// The demangler's text is collected here, in a buffer reused by every call (so nothing is
// allocated per name). A text that grows past the limit abandons the demangling at once.
struct DemangledText {
    std::string text;
    std::jmp_buf tooLong;
};
DemangledText g_demangled;

// libiberty calls this with each piece of the text. It is a C library without destructors
// to run, and this function has none either, so leaving it by longjmp skips nothing.
void CollectPiece(const char* piece, size_t size, void* opaque) {
    auto* out = static_cast<DemangledText*>(opaque);
    if (size > kMaxDemangledLength - out->text.size()) std::longjmp(out->tooLong, 1);
    out->text.append(piece, size);
}

// cplus_demangle_v3 with DMGL_PARAMS | DMGL_ANSI | DMGL_TYPES, in its streaming form (the
// same demangler and options, the text handed over piece by piece); null when the name is
// not demangled.
const char* DemangleItanium(const char* name) {
    if (std::strlen(name) > kMaxMangledLength) return nullptr;
    if (g_demangled.text.capacity() < kMaxDemangledLength) {
        g_demangled.text.reserve(kMaxDemangledLength);
    }
    g_demangled.text.clear();
    if (setjmp(g_demangled.tooLong) != 0) return nullptr;
    if (!cplus_demangle_v3_callback(name, DMGL_PARAMS | DMGL_ANSI | DMGL_TYPES, CollectPiece,
                                    &g_demangled)) {
        return nullptr;
    }
    return g_demangled.text.c_str();
}

// The characters of a plain identifier: letters, digits, '_', '.' and '$'.
struct PlainCharacters {
    bool plain[256] = {};
    constexpr PlainCharacters() {
        for (int c = 0; c < 256; ++c) {
            plain[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '.' || c == '$';
        }
    }
};
constexpr PlainCharacters kPlain;

bool IsPlainCharacter(unsigned char c) { return kPlain.plain[c]; }

// Copy of a name that the file does not terminate.
std::string g_unterminated;

}  // namespace

bool IsPlainIdentifier(const char* name) {
    if (name[0] == '?') return false;
    for (const char* p = name; *p; ++p) {
        if (!IsPlainCharacter(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

const char* PresentSymbolName(const char* name) {
    if (!Options.demangleNames) return name;
    if (name[0] == '?') {
        auto undecorate = OptionalServices.undecorateSymbolName;
        if (!undecorate || name == g_result) return name;
        if (undecorate(name, g_result, kResultBufferSize, UNDNAME_COMPLETE) != 0) return g_result;
        if (Options.debugLevel != 0) {
            uint32_t error =
                OptionalServices.undecorateLastError ? OptionalServices.undecorateLastError() : 0;
            FormatTo(g_result, kResultBufferSize, "fail %u on '%s'", error, name);
            return g_result;
        }
        return name;
    }
    if (!IsPlainIdentifier(name)) return name;
    const char* demangled = DemangleItanium(name);
    return demangled ? demangled : name;
}

const char* ShownSymbolName(const FileString& name) {
    if (!name.found) return kNullText;
    const char* raw = name.data;
    if (!name.terminated) {
        g_unterminated.assign(name.data, name.length);
        raw = g_unterminated.c_str();
    }
    return ShownCString(PresentSymbolName(raw));
}

}  // namespace tarsel
