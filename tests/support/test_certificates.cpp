/*
 * Makes a test authority, a server certificate signed by it and a self-signed one outside it, all
 * in memory with OpenSSL, and lets Qt trust that authority. The first call to instance() generates
 * the set, and later calls share it. The authority's PEM text then feeds the Qt certificate, the
 * file for readers of a CA file, and the SSL configuration that the scoped guard installs as
 * default.
 */
#include "support/test_certificates.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace tesk::testing {

namespace {

void check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what);
}

EVP_PKEY *newKey()
{
    EVP_PKEY *key = EVP_EC_gen("P-256");
    check(key != nullptr, "key generation failed");
    return key;
}

void addExtension(X509 *certificate, X509V3_CTX *context, int nid, const char *value)
{
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    check(extension != nullptr, "bad extension");
    // X509_add_ext stores a copy, at the end because of -1, so the extension made here must still
    // be freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

enum class Kind { Authority, Server };

// Without an issuer the certificate signs itself.
X509 *newCertificate(Kind kind, EVP_PKEY *key, const char *commonName, long serial, X509 *issuer, EVP_PKEY *issuerKey)
{
    X509 *certificate = X509_new();
    check(certificate != nullptr, "out of memory");
    // The version field counts from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Valid from a day ago until 30 days ahead, so a clock slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 24 * 3600);
    // The certificate takes its own reference to the key, so the caller still owns `key` and frees
    // its own reference.
    X509_set_pubkey(certificate, key);

    X509_NAME *subject = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("TESK tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
    // The name is copied, so a self-signed certificate needs its subject entries complete before
    // this line.
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : subject);

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : certificate, certificate, nullptr, nullptr, 0);
    if (kind == Kind::Authority) {
        addExtension(certificate, &context, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate, &context, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, &context, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(certificate, &context, NID_ext_key_usage, "serverAuth");
        addExtension(certificate, &context, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // "hash" is computed from the public key, which must be set by now. The issuer needs this
    // identifier too, as "keyid:always" below copies it and fails without one.
    addExtension(certificate, &context, NID_subject_key_identifier, "hash");
    if (issuer)
        addExtension(certificate, &context, NID_authority_key_identifier, "keyid:always");

    // The signature covers all the fields and extensions, so it comes last; a later change would
    // make it invalid.
    check(X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing failed");
    return certificate;
}

QByteArray pemOf(X509 *certificate)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char *data = nullptr;
    // `data` points into the BIO's own buffer, so the bytes are copied into `pem` before the BIO
    // is freed.
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, qsizetype(size));
    BIO_free(bio);
    return pem;
}

TestCertificates *generate()
{
    auto *certificates = new TestCertificates;
    EVP_PKEY *caKey = newKey();
    X509 *ca = newCertificate(Kind::Authority, caKey, "TESK Test CA", 1, nullptr, nullptr);
    certificates->caCertificatePem = pemOf(ca);

    certificates->serverKey = newKey();
    certificates->serverCertificate = newCertificate(Kind::Server, certificates->serverKey, "127.0.0.1", 2, ca, caKey);
    certificates->serverCertificatePem = pemOf(certificates->serverCertificate);

    // Same address and usages as the server certificate, but signed with its own key, so trusting
    // the test authority does not extend to it.
    certificates->untrustedKey = newKey();
    certificates->untrustedCertificate =
        newCertificate(Kind::Server, certificates->untrustedKey, "127.0.0.1", 3, nullptr, nullptr);
    certificates->untrustedCertificatePem = pemOf(certificates->untrustedCertificate);

    // The CA key is not needed again: nothing else gets signed.
    X509_free(ca);
    EVP_PKEY_free(caKey);
    return certificates;
}

} // namespace

const TestCertificates &TestCertificates::instance()
{
    // Kept for the whole process: servers on other threads use the keys until exit.
    static const TestCertificates *certificates = generate();
    return *certificates;
}

QSslCertificate testCaCertificate()
{
    return QSslCertificate(TestCertificates::instance().caCertificatePem, QSsl::Pem);
}

QString writeTestCaFile(const QString &folder)
{
    const QString path = folder + QStringLiteral("/test-ca.pem");
    QFile file(path);
    // An empty path tells the caller that opening or writing failed; on success the file is
    // closed, and so flushed, on return.
    if (!file.open(QIODevice::WriteOnly) || file.write(TestCertificates::instance().caCertificatePem) < 0)
        return {};
    return path;
}

QSslConfiguration sslConfigurationTrustingTestCa()
{
    // The system's authorities are read once and kept, while the rest of the configuration comes
    // from the current default on each call.
    static const QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates() << testCaCertificate();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(authorities);
    return configuration;
}

// The old default is saved before the body replaces it, so nested guards must end in reverse
// order.
ScopedTestCaTrust::ScopedTestCaTrust()
    : m_previous(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration::setDefaultConfiguration(sslConfigurationTrustingTestCa());
}

ScopedTestCaTrust::~ScopedTestCaTrust()
{
    QSslConfiguration::setDefaultConfiguration(m_previous);
}

} // namespace tesk::testing
