// Start-up look-up of the optional services, by library name and entry name.
//
// This platform has no dynamically loaded helper libraries for these jobs; the services are
// built in, and the look-up goes through a table keyed the same way, so that the rest of
// the program reads OptionalServices without knowing where an entry came from.
#include <cstring>

#include "driver/image_checksum.h"
#include "driver/optional_services.h"
#include "names/undecorate.h"

namespace tarsel {
namespace {

using AnyFunction = void (*)();

struct ProvidedEntry {
    const char* library;
    const char* entry;
    AnyFunction function;
};

const ProvidedEntry kProvided[] = {
    {"dbghelp.dll", "UnDecorateSymbolName", reinterpret_cast<AnyFunction>(&UnDecorateSymbolName)},
    {"dbghelp.dll", "GetLastError", reinterpret_cast<AnyFunction>(&UndecorateLastError)},
    {"imagehlp.dll", "CheckSumMappedFile", reinterpret_cast<AnyFunction>(&CheckSumMappedFile)},
};

// The library, if this build provides any entry of it.
const char* LoadLibrary(const char* name) {
    for (const auto& e : kProvided) {
        if (std::strcmp(e.library, name) == 0) return e.library;
    }
    return nullptr;
}

AnyFunction GetProcAddress(const char* library, const char* entry) {
    for (const auto& e : kProvided) {
        if (std::strcmp(e.library, library) == 0 && std::strcmp(e.entry, entry) == 0) {
            return e.function;
        }
    }
    return nullptr;
}

}  // namespace

void LookUpOptionalServices() {
    if (const char* dbghelp = LoadLibrary("dbghelp.dll")) {
        OptionalServices.undecorateSymbolName = reinterpret_cast<UnDecorateSymbolNameFn>(
            GetProcAddress(dbghelp, "UnDecorateSymbolName"));
        OptionalServices.undecorateLastError =
            reinterpret_cast<GetLastErrorFn>(GetProcAddress(dbghelp, "GetLastError"));
    }
    if (const char* imagehlp = LoadLibrary("imagehlp.dll")) {
        OptionalServices.checkSumMappedFile = reinterpret_cast<CheckSumMappedFileFn>(
            GetProcAddress(imagehlp, "CheckSumMappedFile"));
    }
}

}  // namespace tarsel
