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

std::string UpperHex(const unsigned char* p, size_t n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

}  // namespace tarsel
