// The digest context: the algorithms of libcrypto's one-shot contexts and one that only EVP
// offers, against the published "abc" test vectors, fed whole and in pieces.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/hex_text.h"
#include "image/crypto_library.h"
#include "image/digest_context.h"

namespace tarsel::test {
namespace {

// Uses a new context for each call, so no state passes from one digest to the next. Finish returns
// the digest's length, and just that part of the buffer is turned into hex.
std::string Digest(const char* name, std::initializer_list<std::string_view> pieces) {
    DigestContext context(name);
    for (std::string_view piece : pieces) {
        context.Update({reinterpret_cast<const uint8_t*>(piece.data()), piece.size()});
    }
    uint8_t out[kMaxDigestSize];
    size_t length = context.Finish(out);
    return LowerHex(std::span<const uint8_t>(out, length));
}

TEST(DigestContext, KnownAnswers) {
    // The library has to be started before a context is made; a null result means success. Both
    // tests start it themselves, so either can run alone.
    ASSERT_EQ(StartCryptoLibrary(), nullptr);
    struct Case {
        const char* name;
        const char* abc;
    };
    const Case cases[] = {
        {"md5", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha224", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
        {"sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha384",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358bae"
         "ca134c825a7"},
        {"sha512",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3"
         "c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        // Not one of the one-shot contexts: through EVP.
        {"sha3-256", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Digest(c.name, {"abc"}), c.abc) << c.name;
        // The split shows that state carries over from one Update to the next and that an empty
        // piece in between changes nothing.
        EXPECT_EQ(Digest(c.name, {"a", "", "bc"}), c.abc) << c.name << " in pieces";
    }
}

TEST(DigestContext, UnknownAlgorithmGivesNoDigest) {
    // With the library started, the failure below comes from the algorithm's name and not from a
    // library that did not load.
    ASSERT_EQ(StartCryptoLibrary(), nullptr);
    DigestContext context("no-such-digest");
    EXPECT_FALSE(context.ok());
    // Update and Finish stay callable on a context that is not ok; the length 0 tells the caller
    // that there is no digest.
    context.Update({reinterpret_cast<const uint8_t*>("abc"), 3});
    uint8_t out[kMaxDigestSize];
    EXPECT_EQ(context.Finish(out), 0u);
}

}  // namespace
}  // namespace tarsel::test
