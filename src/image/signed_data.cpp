// Authenticode signatures read through OpenSSL: the PKCS#7 SignedData, the
// SpcIndirectDataContent it signs, the signer certificate, the time stamps and the nested
// signatures. Every DER structure is decoded by OpenSSL; this file only picks fields.
#include "image/signed_data.h"

#include <openssl/asn1t.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <climits>
#include <ctime>
#include <memory>

#include "common/output.h"
#include "image/crypto_library.h"
#include "image/crypto_functions.h"  // last: OpenSSL's names become the loaded table's

namespace tarsel {
namespace {

// SpcIndirectDataContent ::= SEQUENCE {
//     data           SpcAttributeTypeAndOptionalValue,  -- what is signed: a PE image
//     messageDigest  DigestInfo }                       -- its digest
// DigestInfo has the layout of OpenSSL's X509_SIG.
struct SpcIndirectDataContent {
    ASN1_TYPE* data;
    X509_SIG* messageDigest;
};

ASN1_SEQUENCE(SpcIndirectDataContent) = {
    ASN1_SIMPLE(SpcIndirectDataContent, data, ASN1_ANY),
    ASN1_SIMPLE(SpcIndirectDataContent, messageDigest, X509_SIG),
} ASN1_SEQUENCE_END(SpcIndirectDataContent)

constexpr const char* kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kNestedSignatureOid = "1.3.6.1.4.1.311.2.4.1";
constexpr const char* kRfc3161TimestampOid = "1.3.6.1.4.1.311.3.3.1";

constexpr const char* kNotPkcs7 = "not DER-encoded PKCS#7 data";
constexpr const char* kNotSignedData = "PKCS#7 data of another type than SignedData";
constexpr const char* kNoIndirectData = "the SignedData holds no SpcIndirectDataContent";
constexpr const char* kBadIndirectData = "the SpcIndirectDataContent cannot be decoded";
constexpr const char* kNoSigner = "the SignedData names no signer";
constexpr const char* kNoSignerCertificate = "the signer's certificate is not in the SignedData";
constexpr const char* kTooDeep = "nested deeper than the report follows";

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using ObjectPtr = std::unique_ptr<ASN1_OBJECT, Deleter<ASN1_OBJECT, ASN1_OBJECT_free>>;
using SignerInfoPtr =
    std::unique_ptr<PKCS7_SIGNER_INFO, Deleter<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>>;
using TstInfoPtr = std::unique_ptr<TS_TST_INFO, Deleter<TS_TST_INFO, TS_TST_INFO_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void FreeIndirectData(SpcIndirectDataContent* p) {
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(p), ASN1_ITEM_rptr(SpcIndirectDataContent));
}
using IndirectDataPtr =
    std::unique_ptr<SpcIndirectDataContent, Deleter<SpcIndirectDataContent, FreeIndirectData>>;

ObjectPtr Oid(const char* dotted) { return ObjectPtr(OBJ_txt2obj(dotted, 1)); }

// The DER of a SEQUENCE value held in an attribute or as unknown content.
std::span<const uint8_t> SequenceBytes(const ASN1_TYPE* t) {
    if (!t || t->type != V_ASN1_SEQUENCE || !t->value.sequence) return {};
    const ASN1_STRING* s = t->value.sequence;
    return {ASN1_STRING_get0_data(s), static_cast<size_t>(ASN1_STRING_length(s))};
}

Pkcs7Ptr DecodePkcs7(std::span<const uint8_t> der) {
    if (der.empty() || der.size() > LONG_MAX) return nullptr;
    const unsigned char* p = der.data();
    return Pkcs7Ptr(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
}

std::string ObjectName(const ASN1_OBJECT* o) {
    int nid = OBJ_obj2nid(o);
    if (nid != NID_undef) {
        if (const char* ln = OBJ_nid2ln(nid)) return ln;
    }
    char text[128];
    int n = OBJ_obj2txt(text, sizeof text, o, 1);
    return n > 0 ? std::string(text) : std::string("?");
}

std::string NameText(const X509_NAME* name) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    // RFC 2253, with UTF-8 left as it is rather than escaped byte by byte.
    if (X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0)
        return {};
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

std::string SerialText(const ASN1_INTEGER* serial) {
    std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> bn(ASN1_INTEGER_to_BN(serial, nullptr));
    if (!bn) return "?";
    char* hex = BN_bn2hex(bn.get());
    if (!hex) return "?";
    std::string s = hex;
    OPENSSL_free(hex);
    return s;
}

std::string TimeText(const ASN1_TIME* t) {
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return {};
    char text[64];
    FormatTo(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// A signing-time attribute (UTCTime or GeneralizedTime) as text; "" when absent.
std::string SigningTimeAttribute(const PKCS7_SIGNER_INFO* si) {
    const ASN1_TYPE* t = PKCS7_get_signed_attribute(si, NID_pkcs9_signingTime);
    if (!t) return {};
    if (t->type == V_ASN1_UTCTIME) return TimeText(t->value.utctime);
    if (t->type == V_ASN1_GENERALIZEDTIME) return TimeText(t->value.generalizedtime);
    return {};
}

// Calls f(value) for every value of every unauthenticated attribute of type `oid`.
template <class F>
void ForEachUnauthenticatedValue(const PKCS7_SIGNER_INFO* si, const ASN1_OBJECT* oid, F f) {
    const STACK_OF(X509_ATTRIBUTE)* attributes = si->unauth_attr;
    if (!attributes || !oid) return;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
        X509_ATTRIBUTE* a = sk_X509_ATTRIBUTE_value(attributes, i);
        if (OBJ_cmp(X509_ATTRIBUTE_get0_object(a), oid) != 0) continue;
        for (int v = 0; v < X509_ATTRIBUTE_count(a); ++v) f(X509_ATTRIBUTE_get0_type(a, v));
    }
}

// The time of the first timestamp that can be read: a countersignature's signing time, or
// an RFC 3161 token's genTime. "" when there is none.
std::string TimestampTime(const PKCS7_SIGNER_INFO* si) {
    std::string time;
    ForEachUnauthenticatedValue(si, OBJ_nid2obj(NID_pkcs9_countersignature),
                                [&](const ASN1_TYPE* v) {
        if (!time.empty()) return;
        auto der = SequenceBytes(v);
        if (der.empty() || der.size() > LONG_MAX) return;
        const unsigned char* p = der.data();
        SignerInfoPtr counter(
            d2i_PKCS7_SIGNER_INFO(nullptr, &p, static_cast<long>(der.size())));
        if (counter) time = SigningTimeAttribute(counter.get());
    });
    ObjectPtr rfc3161 = Oid(kRfc3161TimestampOid);
    ForEachUnauthenticatedValue(si, rfc3161.get(), [&](const ASN1_TYPE* v) {
        if (!time.empty()) return;
        Pkcs7Ptr token = DecodePkcs7(SequenceBytes(v));
        if (!token || !PKCS7_type_is_signed(token.get())) return;
        TstInfoPtr info(PKCS7_to_TS_TST_INFO(token.get()));
        if (info) time = TimeText(TS_TST_INFO_get_time(info.get()));
    });
    return time;
}

void ReadSignedData(PKCS7* p7, int depth, SignatureFacts& facts) {
    if (!PKCS7_type_is_signed(p7) || !p7->d.sign) {
        facts.unreadable = kNotSignedData;
        return;
    }
    const PKCS7_SIGNED* sd = p7->d.sign;
    ObjectPtr indirectOid = Oid(kSpcIndirectDataOid);
    const PKCS7* content = sd->contents;
    if (!content || !content->type || !indirectOid ||
        OBJ_cmp(content->type, indirectOid.get()) != 0) {
        facts.unreadable = kNoIndirectData;
        return;
    }
    auto contentDer = SequenceBytes(content->d.other);
    if (contentDer.empty() || contentDer.size() > LONG_MAX) {
        facts.unreadable = kBadIndirectData;
        return;
    }
    const unsigned char* p = contentDer.data();
    IndirectDataPtr indirect(reinterpret_cast<SpcIndirectDataContent*>(
        ASN1_item_d2i(nullptr, &p, static_cast<long>(contentDer.size()),
                      ASN1_ITEM_rptr(SpcIndirectDataContent))));
    if (!indirect || !indirect->messageDigest) {
        facts.unreadable = kBadIndirectData;
        return;
    }
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(indirect->messageDigest, &algorithm, &digest);
    const ASN1_OBJECT* algorithmOid = nullptr;
    if (algorithm) X509_ALGOR_get0(&algorithmOid, nullptr, nullptr, algorithm);
    if (!algorithmOid || !digest) {
        facts.unreadable = kBadIndirectData;
        return;
    }

    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7);
    if (!signers || sk_PKCS7_SIGNER_INFO_num(signers) < 1) {
        facts.unreadable = kNoSigner;
        return;
    }
    const PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(signers, 0);
    const PKCS7_ISSUER_AND_SERIAL* ias = si ? si->issuer_and_serial : nullptr;
    X509* certificate = ias ? X509_find_by_issuer_and_serial(sd->cert, ias->issuer, ias->serial)
                            : nullptr;
    if (!certificate) {
        facts.unreadable = kNoSignerCertificate;
        return;
    }

    facts.digestAlgorithm = ObjectName(algorithmOid);
    facts.signedDigest = UpperHex(ASN1_STRING_get0_data(digest),
                             static_cast<size_t>(ASN1_STRING_length(digest)));
    facts.signer = NameText(X509_get_subject_name(certificate));
    facts.issuer = NameText(X509_get_issuer_name(certificate));
    facts.serial = SerialText(X509_get0_serialNumber(certificate));
    facts.certificates = sd->cert ? sk_X509_num(sd->cert) : 0;

    std::string timestamp = TimestampTime(si);
    facts.timestamped = !timestamp.empty();
    facts.signingTime = SigningTimeAttribute(si);
    if (facts.signingTime.empty()) facts.signingTime = timestamp;

    ObjectPtr nestedOid = Oid(kNestedSignatureOid);
    ForEachUnauthenticatedValue(si, nestedOid.get(), [&](const ASN1_TYPE* v) {
        if (depth + 1 > kMaxSignatureNesting) {
            SignatureFacts unread;
            unread.unreadable = kTooDeep;
            facts.nested.push_back(std::move(unread));
        } else {
            facts.nested.push_back(ReadSignature(SequenceBytes(v), depth + 1));
        }
    });
}

}  // namespace

SignatureFacts ReadSignature(std::span<const uint8_t> der, int depth) {
    SignatureFacts facts;
    if (const char* missing = StartCryptoLibrary()) {
        facts.unreadable = missing;
        return facts;
    }
    if (Pkcs7Ptr p7 = DecodePkcs7(der)) {
        ReadSignedData(p7.get(), depth, facts);
    } else {
        facts.unreadable = kNotPkcs7;
    }
    // Nothing of one signature's failures is left for the next.
    ERR_clear_error();
    return facts;
}

}  // namespace tarsel
