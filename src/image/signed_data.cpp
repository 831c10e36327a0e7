// Authenticode signatures read through OpenSSL: the PKCS#7 SignedData, the
// SpcIndirectDataContent it signs, the signer certificate, the time stamps and the nested
// signatures. Every DER structure is decoded by OpenSSL; this file only picks fields.
#include "image/signed_data.h"

#include <openssl/asn1t.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <climits>
#include <ctime>
#include <memory>
#include <optional>

#include "image/crypto_library.h"
#include "report/format.h"
#include "image/crypto_functions.h"  // last: OpenSSL's names become the loaded table's

namespace tarsel {
namespace {

// SpcIndirectDataContent ::= SEQUENCE {
//     data           SpcAttributeTypeAndOptionalValue,  -- what is signed: a PE image
//     messageDigest  DigestInfo }                       -- its digest
// DigestInfo has the layout of OpenSSL's X509_SIG.
struct SpcIndirectDataContent {
    // Held as ASN1_ANY, so a value of whatever type decodes here; nothing below reads it.
    ASN1_TYPE* data;
    X509_SIG* messageDigest;
};

// Tells OpenSSL's generic decoder and free function how the struct is laid out. The entries must
// stay in the order in which the fields are encoded.
ASN1_SEQUENCE(SpcIndirectDataContent) = {
    ASN1_SIMPLE(SpcIndirectDataContent, data, ASN1_ANY),
    ASN1_SIMPLE(SpcIndirectDataContent, messageDigest, X509_SIG),
} ASN1_SEQUENCE_END(SpcIndirectDataContent)

constexpr const char* kSpcIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
// An unauthenticated attribute whose values are complete PKCS#7 signatures, each read by
// ReadSignature in turn.
constexpr const char* kNestedSignatureOid = "1.3.6.1.4.1.311.2.4.1";
constexpr const char* kRfc3161TimestampOid = "1.3.6.1.4.1.311.3.3.1";

constexpr const char* kNotPkcs7 = "not DER-encoded PKCS#7 data";
constexpr const char* kNotSignedData = "PKCS#7 data of another type than SignedData";
constexpr const char* kNoIndirectData = "the SignedData holds no SpcIndirectDataContent";
constexpr const char* kBadIndirectData = "the SpcIndirectDataContent cannot be decoded";
constexpr const char* kNoSigner = "the SignedData names no signer";
constexpr const char* kNoSignerCertificate = "the signer's certificate is not in the SignedData";
// Stands in the entry of a nested signature that is not followed, so that it is still listed.
constexpr const char* kTooDeep = "nested deeper than the report follows";

// The free function is a template argument, not a stored pointer, so each smart pointer stays as
// small as a raw one.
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
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
// Frees the stack and gives up one reference to each certificate in it, which is what
// CMS_get1_certs hands to its caller.
struct CertificatesDeleter {
    void operator()(STACK_OF(X509)* s) const { sk_X509_pop_free(s, X509_free); }
};

void FreeIndirectData(SpcIndirectDataContent* p) {
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(p), ASN1_ITEM_rptr(SpcIndirectDataContent));
}
using IndirectDataPtr =
    std::unique_ptr<SpcIndirectDataContent, Deleter<SpcIndirectDataContent, FreeIndirectData>>;

// The 1 accepts dotted numbers only, not names. The result is null when OpenSSL cannot build the
// object, so callers check it before comparing.
ObjectPtr Oid(const char* dotted) { return ObjectPtr(OBJ_txt2obj(dotted, 1)); }

// The DER of a SEQUENCE value held in an attribute or as unknown content.
std::span<const uint8_t> SequenceBytes(const ASN1_TYPE* t) {
    if (!t || t->type != V_ASN1_SEQUENCE || !t->value.sequence) return {};
    const ASN1_STRING* s = t->value.sequence;
    // For a SEQUENCE, OpenSSL keeps the whole encoding, tag and length included, so these bytes
    // can go straight to a decoder. The span borrows them and is valid only while `t` lives.
    return {ASN1_STRING_get0_data(s), static_cast<size_t>(ASN1_STRING_length(s))};
}

Pkcs7Ptr DecodePkcs7(std::span<const uint8_t> der) {
    // OpenSSL takes the length as a long, which has 32 bits on Windows; a larger size would be cut
    // by the cast.
    if (der.empty() || der.size() > LONG_MAX) return nullptr;
    // The decoder advances the pointer it is given, so it gets a copy. Bytes after the end of the
    // structure are not looked at, so padding behind it does no harm.
    const unsigned char* p = der.data();
    return Pkcs7Ptr(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
}

// Prefers OpenSSL's long name and falls back to the dotted number: 2.16.840.1.101.3.4.2.1 gives
// "sha256", while an identifier OpenSSL does not know stays in digits.
std::string ObjectName(const ASN1_OBJECT* o) {
    int nid = OBJ_obj2nid(o);
    if (nid != NID_undef) {
        if (const char* ln = OBJ_nid2ln(nid)) return ln;
    }
    char text[128];
    int n = OBJ_obj2txt(text, sizeof text, o, 1);
    // `n` is the length the full text needs and may exceed the buffer, so the string is built from
    // the terminated text and not from `n`.
    return n > 0 ? std::string(text) : std::string("?");
}

std::string NameText(const X509_NAME* name) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio) return {};
    // RFC 2253, with UTF-8 left as it is rather than escaped byte by byte, and control
    // characters left for the report to escape as it escapes all text from the file.
    constexpr unsigned long kFlags =
        XN_FLAG_RFC2253 & ~(ASN1_STRFLGS_ESC_MSB | ASN1_STRFLGS_ESC_CTRL);
    if (X509_NAME_print_ex(bio.get(), name, 0, kFlags) < 0) return {};
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    // The memory belongs to the BIO and has no terminator, so it is copied by length before the
    // BIO is freed on return.
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// Gives upper-case hexadecimal in whole bytes without a prefix, so serial 10 reads "0A"; "?" means
// that the conversion failed.
std::string SerialText(const ASN1_INTEGER* serial) {
    std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> bn(ASN1_INTEGER_to_BN(serial, nullptr));
    if (!bn) return "?";
    char* hex = BN_bn2hex(bn.get());
    if (!hex) return "?";
    std::string s = hex;
    // The text was allocated by OpenSSL and must go back through its own free function, after the
    // copy is made.
    OPENSSL_free(hex);
    return s;
}

// A time as the report shows it ("YYYY-MM-DD HH:MM:SS", UTC) and in seconds since 1970.
struct TimeFacts {
    std::string text;  // "" when there is no time that can be read
    // TimeOf sets both fields or neither, so an empty text also means no seconds.
    std::optional<int64_t> seconds;
};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    year -= month <= 2;
    // Rounds down for negative years as well, so that yearOfEra stays within 0 to 399.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    // Months count from March as 0, and the fraction reproduces their uneven lengths: April (1)
    // gives 155 / 5 = 31 days before it, May (2) gives 308 / 5 = 61.
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // A 400-year era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + dayOfEra - 719468;
}
static_assert(DaysFromCivil(1970, 1, 1) == 0);
// The first day of an era: era 5 with year and day 0 gives 5 * 146097 - 719468 = 11017.
static_assert(DaysFromCivil(2000, 3, 1) == 11017);

TimeFacts TimeOf(const ASN1_TIME* t) {
    struct tm tm {};
    // The null check must come first, because ASN1_TIME_to_tm takes null to mean the current time.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return {};
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions here and in the day count
    // below.
    FormatTo(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
             tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    int64_t days = DaysFromCivil(int64_t{tm.tm_year} + 1900, tm.tm_mon + 1, tm.tm_mday);
    return {text, days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec};
}

// A signing-time attribute (UTCTime or GeneralizedTime); none when absent.
TimeFacts SigningTimeAttribute(const PKCS7_SIGNER_INFO* si) {
    const ASN1_TYPE* t = PKCS7_get_signed_attribute(si, NID_pkcs9_signingTime);
    if (!t) return {};
    if (t->type == V_ASN1_UTCTIME) return TimeOf(t->value.utctime);
    if (t->type == V_ASN1_GENERALIZEDTIME) return TimeOf(t->value.generalizedtime);
    return {};
}

// Calls f(value) for every value of every unauthenticated attribute of type `oid`.
template <class F>
void ForEachUnauthenticatedValue(const PKCS7_SIGNER_INFO* si, const ASN1_OBJECT* oid, F f) {
    const STACK_OF(X509_ATTRIBUTE)* attributes = si->unauth_attr;
    // `oid` is null when Oid failed; such an attribute type then simply matches nothing.
    if (!attributes || !oid) return;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
        X509_ATTRIBUTE* a = sk_X509_ATTRIBUTE_value(attributes, i);
        if (OBJ_cmp(X509_ATTRIBUTE_get0_object(a), oid) != 0) continue;
        // The callback cannot stop the walk, so one that wants only the first usable value has to
        // ignore the later ones itself.
        for (int v = 0; v < X509_ATTRIBUTE_count(a); ++v) f(X509_ATTRIBUTE_get0_type(a, v));
    }
}

// The subject of the certificate among `certificates` that issuer and serial name; "" when
// none does.
std::string SubjectOf(const STACK_OF(X509)* certificates, const PKCS7_ISSUER_AND_SERIAL* ias) {
    if (!certificates || !ias) return {};
    // The cast only satisfies OpenSSL's signature, as the search does not change the stack. The
    // certificate found still belongs to the stack and must not be freed here.
    X509* c = X509_find_by_issuer_and_serial(const_cast<STACK_OF(X509)*>(certificates),
                                             ias->issuer, ias->serial);
    return c ? NameText(X509_get_subject_name(c)) : std::string();
}

struct TimestampRead {
    TimeFacts time;         // text "" when no time stamp could be read
    std::string authority;  // the time stamp signer's subject, when its certificate is there
};

// An RFC 3161 token read as CMS SignedData. A token whose certificate set holds another
// choice than an X.509 certificate (an attribute certificate, tag [1] or [2]) is valid CMS
// but no PKCS#7 that the PKCS#7 decoder accepts; the CMS decoder reads both.
TimestampRead ReadCmsToken(std::span<const uint8_t> der) {
    // Filled step by step and returned as it stands at the first failure, so a token without a
    // usable signer still yields its time.
    TimestampRead read;
    if (der.empty() || der.size() > LONG_MAX) return read;
    const unsigned char* p = der.data();
    CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return read;
    // Only a TSTInfo carries genTime; other signed content is no time stamp.
    if (OBJ_obj2nid(CMS_get0_eContentType(cms.get())) != NID_id_smime_ct_TSTInfo) return read;
    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    // Null content means that the token is detached and holds no TSTInfo to decode.
    if (!content || !*content) return read;
    const unsigned char* q = ASN1_STRING_get0_data(*content);
    TstInfoPtr info(d2i_TS_TST_INFO(nullptr, &q, ASN1_STRING_length(*content)));
    if (!info) return read;
    read.time = TimeOf(TS_TST_INFO_get_time(info.get()));
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    if (!signers || sk_CMS_SignerInfo_num(signers) < 1) return read;
    CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
    // Unlike the signers, which belong to `cms`, this stack is the caller's to free. It is null
    // when the token holds no certificates, which the loop condition covers.
    std::unique_ptr<STACK_OF(X509), CertificatesDeleter> certificates(CMS_get1_certs(cms.get()));
    for (int i = 0; certificates && i < sk_X509_num(certificates.get()); ++i) {
        X509* c = sk_X509_value(certificates.get(), i);
        // Zero means a match. The comparison handles signers named by issuer and serial as well as
        // those named by key identifier.
        if (CMS_SignerInfo_cert_cmp(signer, c) == 0) {
            read.authority = NameText(X509_get_subject_name(c));
            break;
        }
    }
    return read;
}

// The first time stamp that can be read: a countersignature's signing time (its signer's
// certificate is among the signature's own, `certificates`), or an RFC 3161 token's
// genTime.
TimestampRead ReadTimestamp(const PKCS7_SIGNER_INFO* si, const STACK_OF(X509)* certificates) {
    TimestampRead read;
    // Countersignatures are tried first; RFC 3161 tokens count only when none of them gave a time.
    // The object from OBJ_nid2obj is OpenSSL's own and is not freed.
    ForEachUnauthenticatedValue(si, OBJ_nid2obj(NID_pkcs9_countersignature),
                                [&](const ASN1_TYPE* v) {
        // Keeps the first time found. A value that fails to decode or has no signing time leaves
        // the text empty, so the next one is tried.
        if (!read.time.text.empty()) return;
        auto der = SequenceBytes(v);
        if (der.empty() || der.size() > LONG_MAX) return;
        const unsigned char* p = der.data();
        // The attribute value is a bare SignerInfo without certificates, which is why its signer
        // is looked up among the signature's own.
        SignerInfoPtr counter(
            d2i_PKCS7_SIGNER_INFO(nullptr, &p, static_cast<long>(der.size())));
        if (!counter) return;
        read.time = SigningTimeAttribute(counter.get());
        if (!read.time.text.empty()) read.authority = SubjectOf(certificates, counter->issuer_and_serial);
    });
    ObjectPtr rfc3161 = Oid(kRfc3161TimestampOid);
    ForEachUnauthenticatedValue(si, rfc3161.get(), [&](const ASN1_TYPE* v) {
        if (!read.time.text.empty()) return;
        auto der = SequenceBytes(v);
        Pkcs7Ptr token = DecodePkcs7(der);
        if (!token) {
            // Drops the errors of the failed PKCS#7 attempt before the CMS decoder gets the same
            // bytes.
            ERR_clear_error();
            read = ReadCmsToken(der);
            return;
        }
        if (!PKCS7_type_is_signed(token.get()) || !token->d.sign) return;
        TstInfoPtr info(PKCS7_to_TS_TST_INFO(token.get()));
        if (!info) return;
        read.time = TimeOf(TS_TST_INFO_get_time(info.get()));
        STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(token.get());
        if (signers && sk_PKCS7_SIGNER_INFO_num(signers) > 0) {
            // A token brings its own certificates, so its signer is looked up there and not in
            // `certificates`.
            read.authority = SubjectOf(token->d.sign->cert,
                                       sk_PKCS7_SIGNER_INFO_value(signers, 0)->issuer_and_serial);
        }
    });
    return read;
}

// Every refusal comes before the first descriptive field is set, so a signature with `unreadable`
// set here carries no half-filled facts. Fields are only read; no signature is verified.
void ReadSignedData(PKCS7* p7, int depth, SignatureFacts& facts) {
    if (!PKCS7_type_is_signed(p7) || !p7->d.sign) {
        facts.unreadable = kNotSignedData;
        return;
    }
    const PKCS7_SIGNED* sd = p7->d.sign;
    ObjectPtr indirectOid = Oid(kSpcIndirectDataOid);
    const PKCS7* content = sd->contents;
    // The type must be settled before `d.other` is read below: `d` is a union, and OpenSSL uses
    // that member only for content types it does not know itself.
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
    // Both pointers borrow from `indirect`, so the digest bytes are copied into `facts` further
    // down.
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
    // Only the first signer is described; further ones are ignored.
    const PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(signers, 0);
    const PKCS7_ISSUER_AND_SERIAL* ias = si ? si->issuer_and_serial : nullptr;
    // The certificate is borrowed from the SignedData, so it lives as long as `p7` and is not
    // freed.
    X509* certificate = ias ? X509_find_by_issuer_and_serial(sd->cert, ias->issuer, ias->serial)
                            : nullptr;
    if (!certificate) {
        facts.unreadable = kNoSignerCertificate;
        return;
    }

    facts.digestAlgorithm = ObjectName(algorithmOid);
    const unsigned char* digestBytes = ASN1_STRING_get0_data(digest);
    size_t digestLength = static_cast<size_t>(ASN1_STRING_length(digest));
    facts.signedDigest.assign(digestBytes, digestBytes + digestLength);
    facts.signedDigestHex = UpperHex(digestBytes, digestLength);
    facts.signer = NameText(X509_get_subject_name(certificate));
    facts.issuer = NameText(X509_get_issuer_name(certificate));
    facts.serial = SerialText(X509_get0_serialNumber(certificate));
    TimeFacts notBefore = TimeOf(X509_get0_notBefore(certificate));
    TimeFacts notAfter = TimeOf(X509_get0_notAfter(certificate));
    facts.notBefore = std::move(notBefore.text);
    facts.notBeforeSeconds = notBefore.seconds;
    facts.notAfter = std::move(notAfter.text);
    facts.notAfterSeconds = notAfter.seconds;
    // Counts every certificate carried along, not just the signer's.
    facts.certificates = sd->cert ? sk_X509_num(sd->cert) : 0;

    TimestampRead timestamp = ReadTimestamp(si, sd->cert);
    // Must be read before the time is moved out below, or a stamped signature could be reported as
    // unstamped.
    facts.timestamped = !timestamp.time.text.empty();
    facts.timestampAuthority = std::move(timestamp.authority);
    TimeFacts signing = SigningTimeAttribute(si);
    // The signer's own signing-time attribute wins; the time stamp's time fills in only when that
    // is absent or unreadable.
    if (signing.text.empty()) signing = std::move(timestamp.time);
    facts.signingTime = std::move(signing.text);
    facts.signingSeconds = signing.seconds;

    ObjectPtr nestedOid = Oid(kNestedSignatureOid);
    ForEachUnauthenticatedValue(si, nestedOid.get(), [&](const ASN1_TYPE* v) {
        // A signature at depth kMaxSignatureNesting is still read, but each one nested in it
        // becomes a placeholder. This bounds the recursion, whose depth the file would otherwise
        // decide.
        if (depth + 1 > kMaxSignatureNesting) {
            SignatureFacts unread;
            unread.unreadable = kTooDeep;
            facts.nested.push_back(std::move(unread));
        } else {
            // Goes through ReadSignature, so a nested signature that fails records its own reason
            // and leaves the outer facts intact. A value that is no SEQUENCE arrives as empty
            // bytes and is reported as not PKCS#7.
            facts.nested.push_back(ReadSignature(SequenceBytes(v), depth + 1));
        }
    });
}

}  // namespace

SignatureFacts ReadSignature(std::span<const uint8_t> der, int depth) {
    SignatureFacts facts;
    // Has to precede every other OpenSSL call, since those go through the loaded library's
    // function table. The reason for a failure becomes the signature's `unreadable` text.
    if (const char* missing = StartCryptoLibrary()) {
        facts.unreadable = missing;
        return facts;
    }
    // `p7` owns all that ReadSignedData looks at and outlives the call; what ends up in `facts` is
    // copied.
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
