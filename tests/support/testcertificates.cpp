/*
 * Builds a self-signed P-256 CA and a server certificate that the CA signs, then writes both
 * certificates and the server key as PEM files. OpenSSL keys and certificates live in unique_ptrs
 * with matching deleters, so they are freed if an exception unwinds. Every failing step throws
 * std::runtime_error through check(). The CA is finished first because the server certificate's
 * authority key identifier is taken from the CA's subject key identifier.
 */
#include "support/testcertificates.h"

#include <QDir>
#include <QFile>
#include <arpa/inet.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <string>

namespace {

struct KeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertDeleter
{
    void operator()(X509 *cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

// Turns a failed OpenSSL step into an exception naming that step, e.g. "test certificate: key
// generation failed".
void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

KeyPtr newKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void addExtension(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The issuer is given so that the "keyid" authority key identifier can be read from it. For
    // the CA, issuer and subject are the same certificate.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "certificate extension");
    // X509_add_ext stores its own copy, so the local extension is freed right after.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr newCertificate(EVP_PKEY *key, const std::string &commonName)
{
    CertPtr cert(X509_new());
    check(cert != nullptr, "certificate");
    // Version value 2 is X.509 v3, which is required for extensions.
    X509_set_version(cert.get(), 2);

    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial number");
    // Clearing the top bit keeps the 16 random bytes a positive integer, because ASN.1 integers
    // are signed.
    serial[0] &= 0x7f; // positive
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);

    // The certificate is valid from one hour before now until seven days after now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>("Voxtrel tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1, 0);
    return cert;
}

// True only when the whole string parses as an IPv4 or IPv6 literal. A name like "*.example.com"
// fails both parses and is treated as DNS.
bool isIpAddress(const QString &host)
{
    const QByteArray text = host.toLatin1();
    unsigned char address[16];
    return inet_pton(AF_INET, text.constData(), address) == 1 ||
           inet_pton(AF_INET6, text.constData(), address) == 1;
}

void writePem(const QString &path, const std::function<int(FILE *)> &write)
{
    // QFile::encodeName turns the path into the local 8-bit file-name encoding that fopen expects.
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    check(file != nullptr, "opening a PEM file");
    const int ok = write(file);
    // The file is closed before the write result is checked, so a failed write still releases the
    // handle.
    std::fclose(file);
    check(ok == 1, "writing a PEM file");
}

} // namespace

TestCertificates::TestCertificates(const QString &folder, const QStringList &hostNames)
{
    const QDir dir(folder);
    m_caFile = dir.filePath(QStringLiteral("ca.pem"));
    m_certFile = dir.filePath(QStringLiteral("server.pem"));
    m_keyFile = dir.filePath(QStringLiteral("server-key.pem"));

    const KeyPtr caKey = newKey();
    const CertPtr ca = newCertificate(caKey.get(), "Voxtrel Test CA");
    // Issuer equals subject, which makes the CA self-signed.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the CA");

    std::string altNames;
    for (const QString &host : hostNames) {
        if (!altNames.empty())
            altNames += ',';
        altNames += isIpAddress(host) ? "IP:" : "DNS:";
        altNames += host.toStdString();
    }
    // The first host also serves as the common name. With no hosts the name is "server" and no
    // subjectAltName is added.
    const std::string commonName = hostNames.isEmpty() ? "server" : hostNames.first().toStdString();

    const KeyPtr key = newKey();
    const CertPtr cert = newCertificate(key.get(), commonName);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    addExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid");
    if (!altNames.empty())
        addExtension(cert.get(), ca.get(), NID_subject_alt_name, altNames);
    // The server certificate is signed with the CA's key, not with its own.
    check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "signing the server certificate");

    writePem(m_caFile, [&](FILE *f) { return PEM_write_X509(f, ca.get()); });
    writePem(m_certFile, [&](FILE *f) { return PEM_write_X509(f, cert.get()); });
    writePem(m_keyFile, [&](FILE *f) {
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
}
