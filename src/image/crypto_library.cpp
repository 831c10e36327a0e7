// libcrypto loaded on first use and started with its built-in defaults only.
//
// By default it is tarsel's own module, tarsel-crypto.so: OpenSSL's static libcrypto.a
// linked into a shared object that exports nothing but the table of crypto_functions.h.
// Loading it costs what linking libcrypto into the program cost at every start (the
// loader relocating libcrypto's tables), and only in a process that reads a signature. It is
// looked for under the library folder of the installation (the path from the program's
// folder, fixed when tarsel is configured), then beside the program (a build tree).
// Configured with TARSEL_SYSTEM_LIBCRYPTO, the system's libcrypto.so.3 is loaded instead
// and the table filled by name.
#define TARSEL_CRYPTO_OWN_NAMES
#include "image/crypto_library.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "image/crypto_functions.h"

namespace tarsel {

const CryptoFunctions* gCryptoFunctions = nullptr;

namespace {

constexpr const char* kNotStarted = "libcrypto cannot be started";

#ifdef TARSEL_SYSTEM_LIBCRYPTO

constexpr const char* kMissing = "libcrypto cannot be loaded (libcrypto.so.3 of package libssl3)";

const CryptoFunctions* LoadLibrary() {
    void* handle = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static CryptoFunctions table{};
    table.size = sizeof(CryptoFunctions);
    table.version = TARSEL_VERSION;
#define TARSEL_CRYPTO_LOOK_UP(name)                                                \
    table.name = reinterpret_cast<decltype(table.name)>(dlsym(handle, #name));   \
    if (!table.name) return nullptr;
    TARSEL_CRYPTO_FUNCTIONS(TARSEL_CRYPTO_LOOK_UP)
#undef TARSEL_CRYPTO_LOOK_UP
    return &table;
}

#else

constexpr const char* kMissing =
    "libcrypto cannot be loaded (tarsel-crypto.so is missing or from another build)";

// The folder of the running program, with its trailing slash; "" when unknown. Without
// /proc, the path the program was started by.
std::string ProgramFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    std::string s;
    if (n > 0 && static_cast<size_t>(n) < sizeof path) {
        s.assign(path, static_cast<size_t>(n));
    } else if (const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN))) {
        s = started;
    }
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

const CryptoFunctions* LoadLibrary() {
    std::string folder = ProgramFolder();
    if (folder.empty()) return nullptr;
    for (const char* relative : {TARSEL_CRYPTO_MODULE_INSTALLED, TARSEL_CRYPTO_MODULE_NAME}) {
        void* handle = dlopen((folder + relative).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) continue;
        auto* table = static_cast<const CryptoFunctions*>(dlsym(handle, "tarsel_crypto_functions"));
        if (table && table->size == sizeof(CryptoFunctions) &&
            std::strcmp(table->version, TARSEL_VERSION) == 0) {
            return table;
        }
        dlclose(handle);  // another build's module
    }
    return nullptr;
}

#endif

const char* Start() {
    const CryptoFunctions* table = LoadLibrary();
    if (!table) return kMissing;
    // The report never prints OpenSSL's own error texts, so they are not loaded either.
    if (table->OPENSSL_init_crypto(
            OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr) != 1) {
        return kNotStarted;
    }
    gCryptoFunctions = table;
    return nullptr;
}

}  // namespace

const char* StartCryptoLibrary() {
    static const char* const failure = Start();
    return failure;
}

}  // namespace tarsel
