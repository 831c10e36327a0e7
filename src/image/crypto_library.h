// OpenSSL's libcrypto, loaded and started for the signatures that --modern reads.
#pragma once

#include "common/hex_text.h"

#include <cstddef>
#include <string>

namespace tarsel {

// Loads libcrypto on the first call and starts it without reading any configuration:
// neither the system's openssl.cnf nor a file named by OPENSSL_CONF may change what the
// report says (a configuration can load providers or set default properties that take
// digest algorithms away). Nothing of libcrypto is mapped before that call, so a process
// that shows no signature pays nothing for the library; later calls cost a load of a flag.
//
// Returns null when libcrypto is ready (the functions of image/crypto_functions.h may be
// called), otherwise the reason it is not, as one phrase for the report, the same for every
// call of the process.
[[nodiscard]] const char* StartCryptoLibrary();

}  // namespace tarsel
