#pragma once

#include <QString>
#include <QStringList>

// A throw-away CA and one server certificate that it signed, made on the spot as PEM files
// in `folder`. Host names become DNS names of the certificate ("*.example.com" works);
// IP literals become IP addresses. Throws std::runtime_error when OpenSSL fails.
class TestCertificates
{
public:
    TestCertificates(const QString &folder, const QStringList &hostNames);

    QString caFile() const { return m_caFile; }            // the CA certificate
    QString certificateFile() const { return m_certFile; } // the server certificate
    QString keyFile() const { return m_keyFile; }          // the server's private key

private:
    QString m_caFile;
    QString m_certFile;
    QString m_keyFile;
};
