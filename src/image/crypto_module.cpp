// tarsel-crypto.so: OpenSSL's libcrypto.a linked into a module that the program loads on
// first use (image/crypto_library.cpp). Its one export is the table of the functions the
// program calls; every other symbol stays inside, so the module's calls bind to its own
// libcrypto, whatever else the process has loaded. Built only as that module, never into
// the program.
#define TARSEL_CRYPTO_OWN_NAMES
#include "image/crypto_functions.h"

TARSEL_CRYPTO_DEPRECATED_BEGIN
extern "C" __attribute__((visibility("default")))
const tarsel::CryptoFunctions tarsel_crypto_functions = {
    sizeof(tarsel::CryptoFunctions),
    TARSEL_VERSION,
#define TARSEL_CRYPTO_ADDRESS(name) &::name,
    TARSEL_CRYPTO_FUNCTIONS(TARSEL_CRYPTO_ADDRESS)
#undef TARSEL_CRYPTO_ADDRESS
};
TARSEL_CRYPTO_DEPRECATED_END
