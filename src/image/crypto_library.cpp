// libcrypto started with its built-in defaults only.
#include "image/crypto_library.h"

#include <openssl/crypto.h>

namespace tarsel {

void StartCryptoLibrary() {
    // The report never prints OpenSSL's own error texts, so they are not loaded either.
    static const bool started = OPENSSL_init_crypto(
        OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr) == 1;
    (void)started;
}

}  // namespace tarsel
