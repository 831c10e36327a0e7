// The libcrypto functions that the signature and digest code calls, reached through a table
// that StartCryptoLibrary fills when libcrypto is loaded (on first use, never at start-up).
//
// Included after the OpenSSL headers, it maps each name below onto the table: the code
// calls d2i_PKCS7(...) and the OpenSSL macros built on these names (sk_X509_num,
// OPENSSL_free, BIO_get_mem_data, PKCS7_type_is_signed) as it would with libcrypto linked
// in, and the declarations of the headers type every entry. A file that includes it calls
// these functions only after StartCryptoLibrary() has succeeded. Include no OpenSSL header
// after it: the names are macros from here on. A function not in the list is not in the
// table and fails to link; add it to TARSEL_CRYPTO_FUNCTIONS.
#pragma once

#include <openssl/asn1t.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/sha.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

// X(name) for every function of the table, in the table's order.
#define TARSEL_CRYPTO_FUNCTIONS(X)                                                          \
    X(OPENSSL_init_crypto) X(ERR_clear_error) X(CRYPTO_free)                                \
    X(OPENSSL_sk_num) X(OPENSSL_sk_value)                                                   \
    X(ASN1_ANY_it) X(ASN1_INTEGER_to_BN) X(ASN1_OBJECT_free) X(ASN1_STRING_get0_data)       \
    X(ASN1_STRING_length) X(ASN1_TIME_to_tm) X(ASN1_item_d2i) X(ASN1_item_free)             \
    X(BIO_ctrl) X(BIO_free_all) X(BIO_new) X(BIO_s_mem) X(BN_bn2hex) X(BN_free)             \
    X(OBJ_cmp) X(OBJ_nid2ln) X(OBJ_nid2obj) X(OBJ_obj2nid) X(OBJ_obj2txt) X(OBJ_txt2obj)    \
    X(d2i_PKCS7) X(d2i_PKCS7_SIGNER_INFO) X(PKCS7_free) X(PKCS7_SIGNER_INFO_free)           \
    X(PKCS7_get_signed_attribute) X(PKCS7_get_signer_info) X(PKCS7_to_TS_TST_INFO)          \
    X(TS_TST_INFO_free) X(TS_TST_INFO_get_time)                                             \
    X(X509_ALGOR_get0) X(X509_ATTRIBUTE_count) X(X509_ATTRIBUTE_get0_object)                \
    X(X509_ATTRIBUTE_get0_type) X(X509_NAME_print_ex) X(X509_SIG_get0) X(X509_SIG_it)      \
    X(X509_find_by_issuer_and_serial) X(X509_get0_serialNumber) X(X509_get_issuer_name)     \
    X(X509_get_subject_name)                                                                \
    X(EVP_get_digestbyname) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex)       \
    X(EVP_DigestUpdate) X(EVP_DigestFinal_ex)                                               \
    X(OPENSSL_sk_pop_free) X(X509_free)                                                     \
    X(d2i_CMS_ContentInfo) X(CMS_ContentInfo_free) X(CMS_get0_type) X(CMS_get0_eContentType) \
    X(CMS_get0_content) X(CMS_get0_SignerInfos) X(CMS_get1_certs) X(CMS_SignerInfo_cert_cmp) \
    X(d2i_TS_TST_INFO) X(X509_get0_notBefore) X(X509_get0_notAfter)                        \
    X(MD5_Init) X(MD5_Update) X(MD5_Final) X(SHA1_Init) X(SHA1_Update) X(SHA1_Final)        \
    X(SHA224_Init) X(SHA224_Update) X(SHA224_Final) X(SHA256_Init) X(SHA256_Update)         \
    X(SHA256_Final) X(SHA384_Init) X(SHA384_Update) X(SHA384_Final) X(SHA512_Init)          \
    X(SHA512_Update) X(SHA512_Final)

// The one-shot digest functions (MD5_Init ...) are deprecated in OpenSSL 3 in favour of EVP;
// image/digest_context.cpp says why they are used. Their declarations are named only here,
// in the module's table and in that file, each time with the warning silenced.
#define TARSEL_CRYPTO_DEPRECATED_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
#define TARSEL_CRYPTO_DEPRECATED_END _Pragma("GCC diagnostic pop")

namespace tarsel {

TARSEL_CRYPTO_DEPRECATED_BEGIN
struct CryptoFunctions {
    // The size of the table and the version of tarsel of the build that filled it: a
    // private module from another build is not used.
    unsigned long size;
    const char* version;
#define TARSEL_CRYPTO_ENTRY(name) decltype(&::name) name;
    TARSEL_CRYPTO_FUNCTIONS(TARSEL_CRYPTO_ENTRY)
#undef TARSEL_CRYPTO_ENTRY
};
TARSEL_CRYPTO_DEPRECATED_END

// The table; set once StartCryptoLibrary() has succeeded, null before.
extern const CryptoFunctions* gCryptoFunctions;

// CryptoCall<type, &CryptoFunctions::name>::Call has the signature of the libcrypto
// function and calls it through the table. Being a function of the program, its address is
// fixed at link time, so it also serves where OpenSSL's macros take a function's address:
// the item functions that ASN.1 templates hold, the free functions of deleters.
template <class F, F CryptoFunctions::*Entry>
struct CryptoCall;
template <class R, class... A, R (*CryptoFunctions::*Entry)(A...)>
struct CryptoCall<R (*)(A...), Entry> {
    static R Call(A... a) { return (gCryptoFunctions->*Entry)(a...); }
};

}  // namespace tarsel

#define TARSEL_CRYPTO_CALL(name) \
    ::tarsel::CryptoCall<decltype(&::name), &::tarsel::CryptoFunctions::name>::Call

// The files that fill the table define TARSEL_CRYPTO_OWN_NAMES and keep the real names.
#ifndef TARSEL_CRYPTO_OWN_NAMES
#define OPENSSL_init_crypto TARSEL_CRYPTO_CALL(OPENSSL_init_crypto)
#define ERR_clear_error TARSEL_CRYPTO_CALL(ERR_clear_error)
#define CRYPTO_free TARSEL_CRYPTO_CALL(CRYPTO_free)
#define OPENSSL_sk_num TARSEL_CRYPTO_CALL(OPENSSL_sk_num)
#define OPENSSL_sk_value TARSEL_CRYPTO_CALL(OPENSSL_sk_value)
#define ASN1_ANY_it TARSEL_CRYPTO_CALL(ASN1_ANY_it)
#define ASN1_INTEGER_to_BN TARSEL_CRYPTO_CALL(ASN1_INTEGER_to_BN)
#define ASN1_OBJECT_free TARSEL_CRYPTO_CALL(ASN1_OBJECT_free)
#define ASN1_STRING_get0_data TARSEL_CRYPTO_CALL(ASN1_STRING_get0_data)
#define ASN1_STRING_length TARSEL_CRYPTO_CALL(ASN1_STRING_length)
#define ASN1_TIME_to_tm TARSEL_CRYPTO_CALL(ASN1_TIME_to_tm)
#define ASN1_item_d2i TARSEL_CRYPTO_CALL(ASN1_item_d2i)
#define ASN1_item_free TARSEL_CRYPTO_CALL(ASN1_item_free)
#define BIO_ctrl TARSEL_CRYPTO_CALL(BIO_ctrl)
#define BIO_free_all TARSEL_CRYPTO_CALL(BIO_free_all)
#define BIO_new TARSEL_CRYPTO_CALL(BIO_new)
#define BIO_s_mem TARSEL_CRYPTO_CALL(BIO_s_mem)
#define BN_bn2hex TARSEL_CRYPTO_CALL(BN_bn2hex)
#define BN_free TARSEL_CRYPTO_CALL(BN_free)
#define OBJ_cmp TARSEL_CRYPTO_CALL(OBJ_cmp)
#define OBJ_nid2ln TARSEL_CRYPTO_CALL(OBJ_nid2ln)
#define OBJ_nid2obj TARSEL_CRYPTO_CALL(OBJ_nid2obj)
#define OBJ_obj2nid TARSEL_CRYPTO_CALL(OBJ_obj2nid)
#define OBJ_obj2txt TARSEL_CRYPTO_CALL(OBJ_obj2txt)
#define OBJ_txt2obj TARSEL_CRYPTO_CALL(OBJ_txt2obj)
#define d2i_PKCS7 TARSEL_CRYPTO_CALL(d2i_PKCS7)
#define d2i_PKCS7_SIGNER_INFO TARSEL_CRYPTO_CALL(d2i_PKCS7_SIGNER_INFO)
#define PKCS7_free TARSEL_CRYPTO_CALL(PKCS7_free)
#define PKCS7_SIGNER_INFO_free TARSEL_CRYPTO_CALL(PKCS7_SIGNER_INFO_free)
#define PKCS7_get_signed_attribute TARSEL_CRYPTO_CALL(PKCS7_get_signed_attribute)
#define PKCS7_get_signer_info TARSEL_CRYPTO_CALL(PKCS7_get_signer_info)
#define PKCS7_to_TS_TST_INFO TARSEL_CRYPTO_CALL(PKCS7_to_TS_TST_INFO)
#define TS_TST_INFO_free TARSEL_CRYPTO_CALL(TS_TST_INFO_free)
#define TS_TST_INFO_get_time TARSEL_CRYPTO_CALL(TS_TST_INFO_get_time)
#define X509_ALGOR_get0 TARSEL_CRYPTO_CALL(X509_ALGOR_get0)
#define X509_ATTRIBUTE_count TARSEL_CRYPTO_CALL(X509_ATTRIBUTE_count)
#define X509_ATTRIBUTE_get0_object TARSEL_CRYPTO_CALL(X509_ATTRIBUTE_get0_object)
#define X509_ATTRIBUTE_get0_type TARSEL_CRYPTO_CALL(X509_ATTRIBUTE_get0_type)
#define X509_NAME_print_ex TARSEL_CRYPTO_CALL(X509_NAME_print_ex)
#define X509_SIG_get0 TARSEL_CRYPTO_CALL(X509_SIG_get0)
#define X509_SIG_it TARSEL_CRYPTO_CALL(X509_SIG_it)
#define X509_find_by_issuer_and_serial TARSEL_CRYPTO_CALL(X509_find_by_issuer_and_serial)
#define X509_get0_serialNumber TARSEL_CRYPTO_CALL(X509_get0_serialNumber)
#define X509_get_issuer_name TARSEL_CRYPTO_CALL(X509_get_issuer_name)
#define X509_get_subject_name TARSEL_CRYPTO_CALL(X509_get_subject_name)
#define EVP_get_digestbyname TARSEL_CRYPTO_CALL(EVP_get_digestbyname)
#define EVP_MD_CTX_new TARSEL_CRYPTO_CALL(EVP_MD_CTX_new)
#define EVP_MD_CTX_free TARSEL_CRYPTO_CALL(EVP_MD_CTX_free)
#define EVP_DigestInit_ex TARSEL_CRYPTO_CALL(EVP_DigestInit_ex)
#define EVP_DigestUpdate TARSEL_CRYPTO_CALL(EVP_DigestUpdate)
#define EVP_DigestFinal_ex TARSEL_CRYPTO_CALL(EVP_DigestFinal_ex)
#define OPENSSL_sk_pop_free TARSEL_CRYPTO_CALL(OPENSSL_sk_pop_free)
#define X509_free TARSEL_CRYPTO_CALL(X509_free)
#define d2i_CMS_ContentInfo TARSEL_CRYPTO_CALL(d2i_CMS_ContentInfo)
#define CMS_ContentInfo_free TARSEL_CRYPTO_CALL(CMS_ContentInfo_free)
#define CMS_get0_type TARSEL_CRYPTO_CALL(CMS_get0_type)
#define CMS_get0_eContentType TARSEL_CRYPTO_CALL(CMS_get0_eContentType)
#define CMS_get0_content TARSEL_CRYPTO_CALL(CMS_get0_content)
#define CMS_get0_SignerInfos TARSEL_CRYPTO_CALL(CMS_get0_SignerInfos)
#define CMS_get1_certs TARSEL_CRYPTO_CALL(CMS_get1_certs)
#define CMS_SignerInfo_cert_cmp TARSEL_CRYPTO_CALL(CMS_SignerInfo_cert_cmp)
#define d2i_TS_TST_INFO TARSEL_CRYPTO_CALL(d2i_TS_TST_INFO)
#define X509_get0_notBefore TARSEL_CRYPTO_CALL(X509_get0_notBefore)
#define X509_get0_notAfter TARSEL_CRYPTO_CALL(X509_get0_notAfter)
#define MD5_Init TARSEL_CRYPTO_CALL(MD5_Init)
#define MD5_Update TARSEL_CRYPTO_CALL(MD5_Update)
#define MD5_Final TARSEL_CRYPTO_CALL(MD5_Final)
#define SHA1_Init TARSEL_CRYPTO_CALL(SHA1_Init)
#define SHA1_Update TARSEL_CRYPTO_CALL(SHA1_Update)
#define SHA1_Final TARSEL_CRYPTO_CALL(SHA1_Final)
#define SHA224_Init TARSEL_CRYPTO_CALL(SHA224_Init)
#define SHA224_Update TARSEL_CRYPTO_CALL(SHA224_Update)
#define SHA224_Final TARSEL_CRYPTO_CALL(SHA224_Final)
#define SHA256_Init TARSEL_CRYPTO_CALL(SHA256_Init)
#define SHA256_Update TARSEL_CRYPTO_CALL(SHA256_Update)
#define SHA256_Final TARSEL_CRYPTO_CALL(SHA256_Final)
#define SHA384_Init TARSEL_CRYPTO_CALL(SHA384_Init)
#define SHA384_Update TARSEL_CRYPTO_CALL(SHA384_Update)
#define SHA384_Final TARSEL_CRYPTO_CALL(SHA384_Final)
#define SHA512_Init TARSEL_CRYPTO_CALL(SHA512_Init)
#define SHA512_Update TARSEL_CRYPTO_CALL(SHA512_Update)
#define SHA512_Final TARSEL_CRYPTO_CALL(SHA512_Final)
#endif
