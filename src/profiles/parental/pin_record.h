#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// A PIN (or recovery code) as stored in the secure store:
// "pbkdf2-sha256$<iterations>$<base64 salt>$<base64 digest>", PBKDF2-HMAC-SHA256
// with a fresh 16-byte salt per record. The count makes one guess cost about a
// tenth of a second on a desktop core, so derivations run in a worker thread.
class PinRecord {
public:
    static constexpr int kIterations = 300000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kDigestBytes = 32;

    // The record of `secret` with a fresh salt (in a worker).
    static QCoro::Task<QString> create(QString secret);
    // Whether `stored` is a well-formed record (anything else is a legacy form).
    static bool isRecord(const QString &stored);
    // Whether `secret` derives to the record's digest (in a worker; constant-time
    // comparison). False for a malformed record.
    static QCoro::Task<bool> matches(QString stored, QString secret);

    // The blocking pieces, for the worker and for tests.
    static QByteArray derive(const QString &secret, const QByteArray &salt, int iterations);
    static QString format(int iterations, const QByteArray &salt, const QByteArray &digest);
    static bool constantTimeEquals(const QByteArray &a, const QByteArray &b);
};

} // namespace tesk
