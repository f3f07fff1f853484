#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <openssl/types.h>

namespace tesk::testing {

// Certificates for the loopback HTTPS servers, made once per test process with
// OpenSSL: a test CA, a server certificate it signed for "127.0.0.1" and
// "localhost", and a self-signed certificate for the same names that no client
// trusts. Keys are P-256. Valid from a day ago for 30 days.
struct TestCertificates {
    QByteArray caCertificatePem;
    QByteArray serverCertificatePem;
    QByteArray untrustedCertificatePem;

    // For the TLS servers; owned here for the whole process.
    X509 *serverCertificate = nullptr;
    EVP_PKEY *serverKey = nullptr;
    X509 *untrustedCertificate = nullptr;
    EVP_PKEY *untrustedKey = nullptr;

    static const TestCertificates &instance();
};

QSslCertificate testCaCertificate();

// The test CA written as a PEM file in `folder` (its path; empty when it cannot be
// written), for clients that read their authorities from a file (the playback engine).
QString writeTestCaFile(const QString &folder);

// The system's CA list plus the test CA, for QNetworkRequest::setSslConfiguration
// in tests. Certificate checks stay on; only the test CA is added.
QSslConfiguration sslConfigurationTrustingTestCa();

// Makes every connection of the process that uses the default TLS configuration
// trust the test CA too (product code under test builds its own requests), and
// puts the previous default back when it goes.
class ScopedTestCaTrust {
public:
    ScopedTestCaTrust();
    ~ScopedTestCaTrust();
    ScopedTestCaTrust(const ScopedTestCaTrust &) = delete;
    ScopedTestCaTrust &operator=(const ScopedTestCaTrust &) = delete;

private:
    QSslConfiguration m_previous;
};

} // namespace tesk::testing
