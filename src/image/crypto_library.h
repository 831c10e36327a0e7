// OpenSSL's libcrypto, started for the signatures that --modern reads.
#pragma once

#include <cstddef>
#include <string>

namespace tarsel {

// Initialises libcrypto once, before its first use, without reading any configuration:
// neither the system's openssl.cnf nor a file named by OPENSSL_CONF may change what the
// report says (a configuration can load providers or set default properties that take
// digest algorithms away). Cheap after the first call; a report without --modern never
// calls it, so it pays nothing for the library.
void StartCryptoLibrary();

// Bytes of a digest or a serial number as upper-case hex, two digits a byte.
std::string UpperHex(const unsigned char* p, size_t n);

}  // namespace tarsel
